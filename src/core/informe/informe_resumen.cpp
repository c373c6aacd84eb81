// The few lines shown at the end of a run.
#include <sstream>
#include <string_view>

#include "informe/informe.h"
#include "text/visible.h"

namespace zi {
namespace {

constexpr std::size_t kPrimeros = 3;  // notices shown per kind

// Every text put into a line of the summary goes to a terminal: its control
// characters (a line break of a value among them) are shown escaped. The line
// breaks written here are the only ones.
std::string V(const std::string& s) { return text::visible(s); }

// Characters, not bytes, of a UTF-8 text.
std::size_t Ancho(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Rellenar(const std::string& s, std::size_t ancho) {
  const std::size_t a = Ancho(s);
  return a >= ancho ? s : s + std::string(ancho - a, ' ');
}

std::string Numero(std::size_t n, std::size_t ancho) {
  std::string s = std::to_string(n);
  return s.size() >= ancho ? s : std::string(ancho - s.size(), ' ') + s;
}

// "grupo: 1A, curso: 11": the codes of a notice on one line.
std::string DatosEnLinea(const Aviso& a) {
  std::string s;
  for (const auto& [etiqueta, valor] : a.datos) {
    if (!s.empty()) s += ", ";
    s += V(etiqueta) + ": " + (valor.empty() ? std::string("(en blanco)") : V(valor));
  }
  return s;
}

std::string Periodo(const PeriodoInforme& p) {
  return "periodo " + V(p.numero) + " (" + V(p.desde) + "-" + V(p.hasta) + ")";
}

// The findings of the check, one a line under its heading.
void Hallazgos(std::ostringstream& o, const std::vector<std::string>& hallazgos) {
  if (hallazgos.empty()) {
    o << "Comprobación del fichero: nada que señalar.\n";
    return;
  }
  o << "Comprobación del fichero:\n";
  for (const auto& h : hallazgos) o << "  - " << V(h) << "\n";
}

}  // namespace

std::string ResumenComprobacion(const Comprobacion& c, std::string_view opcionPlantilla) {
  std::ostringstream o;
  o << (c.exportar ? "De ITACA a Zarvelon" : "De Zarvelon a ITACA") << ", plantilla "
    << (c.plantilla.empty() ? "(ninguna)" : V(c.plantilla)) << ". " << V(LineaPlantillas(c, opcionPlantilla)) << ".\n";
  Hallazgos(o, c.hallazgos);
  return o.str();
}

std::string ResumenInforme(const Informe& inf) {
  std::ostringstream o;
  const bool exportar = inf.sentido == Sentido::ItacaAZarvelon;
  // The direction, the template and the check come first; then what was
  // written.
  if (exportar) {
    o << ResumenComprobacion(inf.archivoComprobado, inf.opcionPlantilla);
    o << "Filas escritas en " << V(inf.directorio) << ":\n";
  } else {
    o << "Plantilla " << (inf.plantilla.empty() ? "(ninguna)" : V(inf.plantilla)) << ". "
      << V(LineaPlantillas(inf.archivoComprobado, inf.opcionPlantilla)) << ".\n";
    Hallazgos(o, inf.archivoComprobado.hallazgos);
    o << "De Zarvelon a ITACA, plantilla " << (inf.plantilla.empty() ? "(ninguna)" : V(inf.plantilla))
      << ". Escrito " << V(inf.resultado) << ":\n";
  }
  std::size_t ancho = 0;
  for (const auto& r : inf.recuentos) ancho = std::max(ancho, Ancho(V(r.que)));
  for (const auto& r : inf.recuentos)
    o << "  " << Rellenar(V(r.que), ancho) << " " << Numero(r.filas, 6) << "  " << V(r.detalle) << "\n";
  if (!inf.copia.empty())
    o << (exportar ? "Las tablas anteriores se guardan en " : "El resultado y la tabla DIASHORAST.DBF anteriores se guardan en ")
      << V(inf.copia) << " (zarvelon-itaca restaurar las devuelve).\n";
  for (const auto& n : inf.notasGuardado) o << "Nota: " << V(n) << "\n";

  if (!exportar) {
    if (!inf.fueraDeCuadricula.empty())
      o << "Clases escritas sin día de la semana: " << inf.fueraDeCuadricula.size() << "\n";
    if (inf.choques.empty()) {
      o << "Sin choques: ningún profesor, grupo ni aula está dos veces en el mismo periodo.\n";
    } else {
      o << "Posibles choques (el mismo profesor, grupo o aula dos veces en un periodo): " << inf.choques.size()
        << "\n";
      for (std::size_t i = 0; i < inf.choques.size() && i < kPrimeros; ++i) {
        const Choque& c = inf.choques[i];
        std::string dia = NombreDia(c.dia);
        if (!dia.empty()) dia[0] = static_cast<char>(dia[0] - 'A' + 'a');
        o << "  - " << V(c.de) << " " << V(c.codigo) << ", " << dia << ", " << Periodo(inf.periodos[c.periodo])
          << ": " << c.clases.size() << " clases\n";
      }
      if (inf.choques.size() > kPrimeros) o << "    ... y " << inf.choques.size() - kPrimeros << " más\n";
    }
  }

  if (inf.totalAvisos == 0) {
    o << "Sin avisos.\n";
    return o.str();
  }
  o << "Avisos: " << inf.totalAvisos << "\n";
  for (const auto& t : inf.avisos) {
    o << "  " << V(t.titulo) << ": " << t.avisos.size() << "\n";
    for (std::size_t i = 0; i < t.avisos.size() && i < kPrimeros; ++i)
      o << "    - " << DatosEnLinea(t.avisos[i]) << ". " << V(t.avisos[i].motivo()) << "\n";
    if (t.avisos.size() > kPrimeros) o << "    ... y " << t.avisos.size() - kPrimeros << " más\n";
  }
  return o.str();
}

}  // namespace zi
