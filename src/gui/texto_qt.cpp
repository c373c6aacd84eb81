/*
 * Converts between the core's Windows-1252 or UTF-8 byte strings and Qt's strings, and between
 * QString and filesystem paths. Each text conversion goes through UTF-8, and text::cp1252ToUtf8
 * and utf8ToCp1252 do the byte-level work.
 */
#include "texto_qt.h"

#include <QFile>

#include "text/cp1252.h"

namespace zi::gui {

QString Mostrar(std::string_view cp1252) {
  const std::string utf8 = text::cp1252ToUtf8(cp1252);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string Cp1252(const QString& s) {
  const QByteArray utf8 = s.toUtf8();
  return text::utf8ToCp1252(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QStringList Mostrar(const std::vector<std::string>& lineas) {
  QStringList l;
  l.reserve(static_cast<qsizetype>(lineas.size()));
  for (const auto& s : lineas) l << Mostrar(s);
  return l;
}

std::vector<std::string> Cp1252(const QStringList& lineas) {
  std::vector<std::string> v;
  v.reserve(static_cast<size_t>(lineas.size()));
  for (const auto& s : lineas) v.push_back(Cp1252(s));
  return v;
}

// Core messages separate lines with CR LF and the boxes want LF alone, so "a\r\nb" becomes "a\nb".
QString Mensaje(std::string_view utf8) {
  QString m = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  m.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return m;
}

// On Windows the path is built from wide characters; elsewhere QFile::encodeName gives the bytes
// in the local 8-bit encoding file names use.
std::filesystem::path Ruta(const QString& archivo) {
#ifdef _WIN32
  return std::filesystem::path(archivo.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(archivo).toStdString());
#endif
}

// The reverse of the function above: wide characters on Windows, QFile::decodeName elsewhere.
QString Ruta(const std::filesystem::path& archivo) {
#ifdef _WIN32
  return QString::fromStdWString(archivo.wstring());
#else
  return QFile::decodeName(QByteArray::fromStdString(archivo.string()));
#endif
}

}  // namespace zi::gui
