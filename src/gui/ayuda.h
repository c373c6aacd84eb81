// Help: the windows' own help, in Valencian or Castilian as the main window's
// language box (`ComboBoxValCast`) says, opened at the topic of the focused
// control's help context.
//
// Every control may carry a help context number (setContextoAyuda); F1 looks
// up that of the focused control or of its nearest parent that has one. The
// numbers and their topics (pages of the help, the same in both languages):
//   1  kContextoVentana     the tool, with the contents (the main window itself,
//                           "F1 Ayuda", the language box)
//   3  kContextoPaneles     the main window's panels, buttons and strip
//   12 kContextoPlantillas  the template dialog
//   13 kContextoCurso       the course dialog
//   14 kContextoRestaurar   the restore dialog (where the tables and copies are)
// In the compiled help ITACA.chm the Valencian topic has the number itself and
// the Castilian one the number plus 100.
//
// On Linux the pages are read from the program's resources and shown in a
// help window of ours. On Windows ITACA.chm, beside the executable, is opened
// in the system's help viewer (hh.exe -mapid N); when it is missing the user
// is told so.
#pragma once

#include <QString>

class QComboBox;
class QWidget;

namespace zi::gui {

constexpr int kContextoVentana = 1;
constexpr int kContextoPaneles = 3;
constexpr int kContextoPlantillas = 12;
constexpr int kContextoCurso = 13;
constexpr int kContextoRestaurar = 14;
constexpr int kDesplazamientoCastellano = 100;

enum class IdiomaAyuda { Valenciano, Castellano };

// The help file's name, as the application was given it at start, and where
// it is looked for: the executable's directory.
void setArchivoAyuda(const QString& nombre);
QString ArchivoAyuda();
QString RutaAyuda();

// The box whose text chooses the help's language: "VALENCIÁ" gives Valencian,
// any other text Castilian. Without one (or once it is gone) Valencian, the
// main window's first choice.
void setSelectorIdioma(const QComboBox* combo);
IdiomaAyuda IdiomaActual();

// The page of a help context ("inicio.html", ...); the contents page for 0
// and for a number with no topic of its own.
QString PaginaAyuda(int contexto);

// Opens the help at the topic of `contexto` (0: the contents) in the
// current language. False when nothing could be opened (the user was told).
bool AbrirAyuda(QWidget* parent, int contexto = 0);

// The help context of a control: its own or that of its nearest parent that
// has one; 0 when none has.
int ContextoAyuda(const QWidget* w);
void setContextoAyuda(QWidget* w, int contexto);

// F1 anywhere in `ventana` (a window or dialog) opens the help at the focused
// control's topic. The key reaches the window when no control inside took it.
void InstalarTeclaAyuda(QWidget* ventana);

}  // namespace zi::gui
