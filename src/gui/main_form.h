// The main window: two panels, one per direction (ITACA to Zarvelon on the
// left, Zarvelon to ITACA on the right), above a strip with help, the version
// and "Salir". Started by the host with two parameters it docks into the
// host's window and shows only the panel of the direction asked for; on
// closing it leaves the result flag for the host in Zarvelon.ini.
//
// A run, and the restore, go through the flow the command line also drives
// (flujo/flujo.h): the window supplies its dialogs and boxes (Dialogos) and
// shows how it ended. Whatever needs no answer (the working folder, another
// run at work there, importar's tables, a table held open) is told before
// the first dialog.
//
// The strip shows the working folder, and says when it is missing (on Linux
// the user may have it created there); "Restaurar…" puts back a set of the
// files the runs replaced. Enter presses the focused button, as Space does;
// Tab goes through the left panel, the right one, then the strip.
//
// Docked, the window watches the host's window: when it is destroyed the flag
// is written as on closing and the program ends.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "entorno.h"

#include <optional>

class QComboBox;
class QFileDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QWindow;

namespace zi {
struct Informe;
namespace flujo {
struct Fin;
struct Opciones;
struct Plantilla;
}  // namespace flujo
}  // namespace zi

namespace zi::gui {

class GradientPanel;

class TMForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMForm(const Arranque& arranque, QWidget* parent = nullptr);
  ~TMForm() override;

  // The result flag: 0 nothing completed, 1 a run completed, -1 a run refused
  // for a missing file (hosted mode only).
  int Transformado = 0;
  // 2 when hosted, else 0.
  int NumParams = 0;

  QString ArchivoXML;    // the ITACA file last chosen
  QString PlantillaSel;  // the template chosen for the last run
  QString TurnoSel;      // its turn
  QString CursoDestino;  // the school year the last Zarvelon-to-ITACA run declared

  // Where the flag is written on closing in hosted mode (beside the
  // executable unless set).
  QString rutaIni() const { return rutaIni_; }
  void setRutaIni(const QString& ruta) { rutaIni_ = ruta; }
  // The host's window the tool is docked into, when the platform could take it.
  QWindow* ventanaAnfitrion() const { return anfitrion_; }

  // Whether the working folder exists; when not, says so (on Linux offering
  // to create it) and refreshes the strip. True once it exists.
  bool ComprobarDirectorioTrabajo();

  GradientPanel* Draw3D1;  // bottom strip
  GradientPanel* Draw3D2;  // ITACA to Zarvelon
  QPushButton* BExportar;
  QPushButton* BClose;
  QPushButton* BRestaurar;  // in the strip: puts back a set of the files the runs replaced
  QLabel* Label3;
  GradientPanel* Draw3D3;  // Zarvelon to ITACA
  QLabel* Label4;
  QPushButton* BImportar;
  QFileDialog* OpenDialogXML;
  QLabel* Label1;
  QPushButton* Button1;
  QLabel* Label9;
  QComboBox* ComboBoxValCast;
  QListWidget* ListBoxPlanti;  // hidden: the period lines of the chosen template
  QLabel* LabelDirectorio;     // the working folder, in the strip

 signals:
  // The window has closed, its flag written: the program ends here. Docked
  // into the host the window is no top-level window, so closing it does not
  // end the program by itself.
  void Cerrada();

 public slots:
  void BExportarClick();
  void BImportarClick();
  void BRestaurarClick();
  void Button1Click();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  void FormCreate(const Arranque& arranque);
  void Acoplar(quintptr ventana);
  void ElegirArchivo();
  QStringList LineasPlanti() const;
  void setLineasPlanti(const QStringList& lineas);
  // A run refused for its missing input file (`ruta`, as the core named it;
  // `elegido`, the ITACA file chosen in the run, once the dialog was shown).
  void FaltaArchivo(const char* mensaje, const QString& ruta, const std::optional<QString>& elegido);
  // The strip's line with the working folder, as it is now.
  void MostrarDirectorio();
  // The host's window has gone: the flag is written and the program ends.
  void AnfitrionDesaparecido();
  // Does `parte`; false, once the error has been shown, when it stopped on
  // one. A failure outside the core's family of errors (no memory left) is
  // told as one about `archivo`, the file being worked on.
  bool Intentar(const std::function<void()>& parte, const std::filesystem::path& archivo);
  // The window's dialogs and boxes, for the flow of a run (flujo/flujo.h).
  class Dialogos;
  flujo::Opciones OpcionesDelFlujo() const;
  // The template a run took, kept for the next (with its language, for exportar).
  void TomarPlantilla(const flujo::Plantilla& p, bool conIdioma);
  // How a run ended: the final box when it completed.
  void Terminar(const flujo::Fin& fin);
  // A run that completed.
  void Finalizado(const Informe& informe);

  QString rutaIni_;
  QWindow* anfitrion_ = nullptr;
};

}  // namespace zi::gui
