// The help window: the help's pages (Qt resources under :/ayuda/va and
// :/ayuda/es) in a text browser, with the contents, back and forward, and a
// search within the page. One window for the whole program, titled and
// labelled in the help's language; asked again, it shows the new page.
#pragma once

#include <QUrl>
#include <QWidget>

#include "ayuda.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace zi::gui {

class VentanaAyuda : public QWidget {
  Q_OBJECT
 public:
  // Shows `pagina` ("curso.html") in `idioma`. While a modal dialog is up the
  // window belongs to it, so that it can be used; once the dialog is done it
  // stands by itself again, as it does when no dialog is up.
  static VentanaAyuda* Mostrar(IdiomaAyuda idioma, const QString& pagina);
  // The window when it is open, else null.
  static VentanaAyuda* Abierta();

  IdiomaAyuda idioma() const { return idioma_; }
  // The page shown: "qrc:/ayuda/es/curso.html".
  QUrl fuente() const;
  // Looks for `texto` from the cursor on, going round to the top once;
  // false (and a note beside the field) when the page does not hold it.
  bool buscar(const QString& texto);

  QTextBrowser* Texto;
  QPushButton* Contenido;
  QPushButton* Atras;
  QPushButton* Adelante;
  QLineEdit* Buscar;
  QPushButton* Siguiente;
  QLabel* Nota;

 private:
  explicit VentanaAyuda(QWidget* parent);
  void cambiarDuena(QWidget* duena);
  void setIdioma(IdiomaAyuda idioma);
  void ir(const QString& pagina);

  IdiomaAyuda idioma_ = IdiomaAyuda::Valenciano;
};

}  // namespace zi::gui
