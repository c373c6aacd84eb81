/*
 * Turns paths and failures into the Spanish UTF-8 text of messages. Paths go to and from text
 * through their UTF-8 bytes, in both directions. An error code is reduced to its portable
 * condition and looked up in a table of texts. razon(int) and mensajeInesperado both end in
 * razon(error_code), so every reason shown comes from that table or from a numbered fallback.
 */
#include "io/error.h"

#include <cerrno>
#include <new>

namespace zi::io {
namespace fs = std::filesystem;

std::string nombreArchivo(const fs::path& path) {
  // u8string yields char8_t; copying its bytes into a std::string keeps the UTF-8 unchanged, so it
  // can be joined to the rest of a message.
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

// Building the path from a u8string makes it read the bytes as UTF-8 on every platform, not in a
// local code page.
fs::path rutaDeUtf8(const std::string& texto) { return fs::path(std::u8string(texto.begin(), texto.end())); }

namespace {

// The Spanish text of every portable error code a file operation may give.
// A table, not a switch: on some systems two names share one value.
struct Texto {
  std::errc codigo;
  const char* texto;
};
// texto() stops at the first matching row, so when two codes share one value, the earlier row's
// text is the one shown.
constexpr Texto kTextos[] = {
    {std::errc::no_such_file_or_directory, "no existe el archivo o la carpeta"},
    {std::errc::permission_denied, "permiso denegado"},
    {std::errc::operation_not_permitted, "permiso denegado"},
    {std::errc::is_a_directory, "es una carpeta"},
    {std::errc::not_a_directory, "una parte de la ruta no es una carpeta"},
    {std::errc::directory_not_empty, "la carpeta no está vacía"},
    {std::errc::filename_too_long, "el nombre o la ruta es demasiado largo"},
    {std::errc::too_many_symbolic_link_levels, "la ruta da demasiadas vueltas por enlaces"},
    {std::errc::no_space_on_device, "no queda espacio en el disco"},
    {std::errc::read_only_file_system, "el disco es de solo lectura"},
    {std::errc::file_exists, "ya existe"},
    {std::errc::file_too_large, "el archivo es demasiado grande"},
    {std::errc::value_too_large, "el archivo es demasiado grande para leerlo"},
    {std::errc::device_or_resource_busy, "otro programa lo tiene abierto"},
    {std::errc::text_file_busy, "otro programa lo tiene abierto"},
    {std::errc::no_lock_available, "otro programa lo tiene bloqueado"},
    {std::errc::resource_deadlock_would_occur, "otro programa lo tiene bloqueado"},
    {std::errc::too_many_files_open, "hay demasiados archivos abiertos"},
    {std::errc::too_many_files_open_in_system, "hay demasiados archivos abiertos"},
    {std::errc::too_many_links, "el archivo tiene demasiados enlaces"},
    {std::errc::cross_device_link, "el origen y el destino están en discos distintos"},
    {std::errc::not_enough_memory, "no hay memoria suficiente"},
    {std::errc::no_buffer_space, "no hay memoria suficiente"},
    {std::errc::io_error, "error de lectura o escritura en el disco"},
    {std::errc::no_such_device, "el disco o el dispositivo no está disponible"},
    {std::errc::no_such_device_or_address, "el disco o el dispositivo no está disponible"},
    {std::errc::invalid_argument, "el nombre o la operación no es válido"},
    {std::errc::illegal_byte_sequence, "el nombre tiene caracteres que el sistema no admite"},
    {std::errc::bad_file_descriptor, "el archivo ya no está abierto"},
    {std::errc::interrupted, "la operación se ha interrumpido"},
    {std::errc::resource_unavailable_try_again, "el sistema no puede atenderlo ahora"},
    {std::errc::timed_out, "el disco o la red no responde a tiempo"},
    {std::errc::operation_canceled, "la operación se ha cancelado"},
    {std::errc::function_not_supported, "el sistema de archivos no admite la operación"},
    {std::errc::not_supported, "el sistema de archivos no admite la operación"},
    {std::errc::operation_not_supported, "el sistema de archivos no admite la operación"},
    {std::errc::broken_pipe, "la salida se ha cerrado"},
    {std::errc::invalid_seek, "no es un archivo corriente"},
    {std::errc::network_down, "la carpeta de red no está disponible"},
    {std::errc::network_unreachable, "la carpeta de red no está disponible"},
    {std::errc::host_unreachable, "la carpeta de red no está disponible"},
    {std::errc::connection_reset, "la carpeta de red no está disponible"},
    {std::errc::connection_aborted, "la carpeta de red no está disponible"},
    {std::errc::connection_refused, "la carpeta de red no está disponible"},
    {std::errc::not_connected, "la carpeta de red no está disponible"},
};

const char* texto(std::errc e) {
  for (const Texto& t : kTextos)
    if (t.codigo == e) return t.texto;
  // Null lets razon tell a generic code that has no row apart from one that has, and fall back to
  // showing its number.
  return nullptr;
}

}  // namespace

std::string razon(std::error_code ec) {
  // default_error_condition maps a code of another category to a generic errc where the library
  // knows an equivalent, so this one table serves codes from either platform.
  const std::error_condition c = ec.default_error_condition();
  if (c.category() == std::generic_category()) {
    if (const char* t = texto(static_cast<std::errc>(c.value()))) return t;
    return "error del sistema número " + std::to_string(c.value());
  }
  // A code with no generic equivalent shows its own value, for instance a Windows error left in
  // system_category.
  return "error del sistema número " + std::to_string(ec.value());
}

// An errno of 0 would mean no error at all, so it is read as EIO and gives "error de lectura o
// escritura en el disco".
std::string razon(int err) { return razon(std::error_code(err ? err : EIO, std::generic_category())); }

std::string mensajeInesperado(const std::exception& e, const fs::path& archivo) {
  std::string motivo;
  // bad_alloc is tested first. A system_error carries a code whose reason can be read. Anything
  // else, such as a logic_error, is reported as a fault of the program.
  if (dynamic_cast<const std::bad_alloc*>(&e))
    motivo = "no hay memoria suficiente para terminar el trabajo";
  else if (const auto* s = dynamic_cast<const std::system_error*>(&e))
    motivo = razon(s->code());
  else
    motivo = "error interno del programa";
  // For a path datos.dbf and a bad_alloc, this gives "datos.dbf: no hay memoria suficiente para
  // terminar el trabajo.".
  return nombreArchivo(archivo) + ": " + motivo + ".";
}

}  // namespace zi::io
