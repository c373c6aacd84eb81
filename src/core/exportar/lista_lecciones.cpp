#include "exportar/lista_lecciones.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "run/errores.h"
#include "text/cp1252.h"
#include "xml/itaca_paths.h"

namespace zi {
namespace {

// Reads the lessons of the document in order into blocks that `nueva` gives,
// handing them to `bloque` kBloque lessons at a time (the last one may be
// shorter or empty); stops early when `parar` turns true.
constexpr std::size_t kBloque = 2048;
ListaLecciones Reservada() {
  ListaLecciones l;
  l.reserve(kBloque);
  return l;
}
void LeerLecciones(const xml::Document& documento, const std::function<ListaLecciones()>& nueva,
                   const std::function<void(ListaLecciones&&)>& bloque, const std::atomic<bool>* parar) {
  namespace H = itaca::horario_grupo;
  static const xml::AttrNames nombres{H::plantilla, H::grupo, H::curso, H::contenido, H::docente, H::aula};
  ListaLecciones lista = nueva();
  std::string_view valores[ListaLecciones::kCampos];
  documento.forEach(itaca::kHorariosGrupo, [&](const xml::Element& e) {
    if (parar && parar->load(std::memory_order_relaxed)) return;
    e.attrsUtf8(nombres, valores);
    lista.add(valores);
    if (lista.size() == kBloque) {
      bloque(std::move(lista));
      lista = nueva();
    }
  });
  bloque(std::move(lista));
}

}  // namespace

void ListaLecciones::reserve(std::size_t lecciones) {
  texto_.reserve(lecciones * kCampos * 8);  // values are short codes
  fin_.reserve(lecciones * kCampos);
}

void ListaLecciones::clear() {
  texto_.clear();
  fin_.clear();
}

void ListaLecciones::add(const std::string_view* valoresUtf8) {
  for (int i = 0; i < kCampos; ++i) {
    // Blanks are the same byte in both encodings, and no other character
    // becomes one: trimmed first, converted after, as the attribute would
    // be read and then trimmed.
    std::string_view v = valoresUtf8[i];
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    unsigned char altos = 0;  // the high bits of every byte: none in plain ASCII
    for (char c : v) altos |= static_cast<unsigned char>(c);
    if (altos < 0x80) {
      texto_.append(v.data(), v.size());
    } else {
      text::utf8ToCp1252(v, otro_);
      texto_ += otro_;
    }
    if (texto_.size() > UINT32_MAX) throw RunError("La lista de sesiones del documento es demasiado larga.");
    fin_.push_back(static_cast<std::uint32_t>(texto_.size()));
  }
}

std::deque<ListaLecciones> LecturaLecciones::LeerTodas(const xml::Document& documento) {
  std::deque<ListaLecciones> bloques;
  LeerLecciones(documento, Reservada, [&](ListaLecciones&& b) { bloques.push_back(std::move(b)); }, nullptr);
  return bloques;
}

std::string_view ListaLecciones::valor(std::size_t leccion, int campo) const {
  const std::size_t i = leccion * kCampos + static_cast<std::size_t>(campo);
  const std::size_t desde = i == 0 ? 0 : fin_[i - 1];
  return std::string_view(texto_).substr(desde, fin_[i] - desde);
}

LecturaLecciones::LecturaLecciones(const xml::Document& documento)
    // The blocks come from this thread, before the reading starts: the
    // reading only fills them.
    : vacias_([] {
        std::vector<ListaLecciones> v;
        for (std::size_t i = 0; i < kBloques; ++i) v.push_back(Reservada());
        return v;
      }()),
      hilo_([this, &documento] { leer(documento); }) {}

LecturaLecciones::~LecturaLecciones() {
  {
    std::lock_guard<std::mutex> l(m_);
    parar_ = true;
  }
  libres_.notify_all();
  if (hilo_.joinable()) hilo_.join();
}

ListaLecciones LecturaLecciones::libre() {
  std::unique_lock<std::mutex> l(m_);
  libres_.wait(l, [this] { return !vacias_.empty() || parar_.load(); });
  if (vacias_.empty()) return {};
  ListaLecciones b = std::move(vacias_.back());
  vacias_.pop_back();
  return b;
}

void LecturaLecciones::leer(const xml::Document& documento) {
  try {
    LeerLecciones(
        documento, [this] { return libre(); },
        [this](ListaLecciones&& b) {
          std::lock_guard<std::mutex> l(m_);
          listos_.push_back(std::move(b));
          hay_.notify_one();
        },
        &parar_);
  } catch (...) {
    std::lock_guard<std::mutex> l(m_);
    fallo_ = std::current_exception();
  }
  std::lock_guard<std::mutex> l(m_);
  terminado_ = true;
  hay_.notify_one();
}

void LecturaLecciones::devolver(ListaLecciones usada) {
  usada.clear();
  std::lock_guard<std::mutex> l(m_);
  vacias_.push_back(std::move(usada));
  libres_.notify_one();
}

ListaLecciones LecturaLecciones::siguiente() {
  std::unique_lock<std::mutex> l(m_);
  hay_.wait(l, [this] { return !listos_.empty() || terminado_; });
  if (!listos_.empty()) {
    ListaLecciones b = std::move(listos_.front());
    listos_.pop_front();
    return b;
  }
  if (fallo_) std::rethrow_exception(fallo_);
  return {};
}

}  // namespace zi
