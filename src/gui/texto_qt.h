// Where the windows meet the core: the windows' texts are QStrings; the core's
// data (values of the document and the tables) are Windows-1252 bytes, and its
// texts for a person (messages, questions, the summary) are UTF-8. Every text
// crosses here, and only here.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zi::gui {

// A value of the core (Windows-1252) as shown in a window.
QString Mostrar(std::string_view cp1252);
// What a window holds, as the core wants it (a character the code page lacks
// becomes '?').
std::string Cp1252(const QString& s);

QStringList Mostrar(const std::vector<std::string>& lineas);
std::vector<std::string> Cp1252(const QStringList& lineas);

// A text of the core for a person (UTF-8), for a message box or a caption:
// lines separated by CR LF become single line breaks.
QString Mensaje(std::string_view utf8);

// A path chosen in a window, as the core's path, and back.
std::filesystem::path Ruta(const QString& archivo);
QString Ruta(const std::filesystem::path& archivo);

}  // namespace zi::gui
