// The windows, run without a screen (QT_QPA_PLATFORM=offscreen unless the
// environment says otherwise). Modal windows are answered by a script: each
// step takes the next modal window that opens, checks it and closes it.
//
// Built only where the test target gets Qt and the windows' sources; without
// them this file holds a single skipped test.
#if __has_include(<QApplication>)

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "../src/gui/curso_export.h"
#include "../src/gui/entorno.h"
#include "../src/gui/gradient_panel.h"
#include "../src/gui/main_form.h"
#include "../src/gui/mensajes.h"
#include "../src/gui/plantihoras.h"
#include "../src/gui/restaurar.h"
#include "../src/gui/texto_qt.h"
#include "plantillas/plantillas.h"
#include "support/escuela.h"
#include "tables/dbf.h"
#include "trabajo/copias.h"
#include "xml/xml_document.h"

namespace zi::gui {
namespace {

// One application for the whole program, gone before the static objects of
// the libraries are (a static QApplication would outlive them).
QApplication* gApp = nullptr;

// Creates the one QApplication on the first call and returns it on every later call. The argument
// count and vector are static because QApplication keeps references to them for as long as it
// lives. The offscreen platform is set only when QT_QPA_PLATFORM is empty, so a run on a real
// display can still choose its own.
QApplication& App() {
  static int argc = 1;
  static char nombre[] = "gui_ventanas_test";
  static char* argv[] = {nombre, nullptr};
  if (!gApp) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    gApp = new QApplication(argc, argv);
    // The name is set once, when the application is made; later calls leave it as it is.
    QApplication::setApplicationName("TransZarvelonItaca");
  }
  return *gApp;
}

class EntornoQt : public ::testing::Environment {
 public:
  // Runs after the last test of the program, when every window a test made is already gone.
  // Setting gApp back to null lets a later App() call make a new application.
  void TearDown() override {
    delete gApp;
    gApp = nullptr;
  }
};
// Google Test takes ownership of the environment and calls its TearDown at the end. The pointer is
// kept in a constant only so that the registration runs during static initialisation, before main.
[[maybe_unused]] ::testing::Environment* const kEntornoQt = ::testing::AddGlobalTestEnvironment(new EntornoQt);

// Turns the UTF-8 byte literals of this file into QString, for comparing them with the texts of
// the windows.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A key pressed and released on a window.
void Tecla(QWidget* w, int tecla) {
  // sendEvent delivers synchronously, so both events are handled before Tecla returns. A modal
  // window opened by the key runs its whole exec() inside the call.
  QKeyEvent pulsada(QEvent::KeyPress, tecla, Qt::NoModifier);
  QKeyEvent soltada(QEvent::KeyRelease, tecla, Qt::NoModifier);
  QApplication::sendEvent(w, &pulsada);
  QApplication::sendEvent(w, &soltada);
}

// ---------------------------------------------------------------------------
// A script for the modal windows.

class Guion {
 public:
  using Paso = std::function<void(QWidget*)>;

  // The timer fires only while an event loop runs, which is the case inside the exec() of each
  // modal window. So a script must exist before the click that opens its windows, and it acts only
  // while one is up, looking every 5 ms at the active modal window.
  explicit Guion(std::vector<Paso> pasos) : pasos_(pasos.begin(), pasos.end()) {
    reloj_.setInterval(5);
    QObject::connect(&reloj_, &QTimer::timeout, [this] { mirar(); });
    reloj_.start();
  }
  // Stopping the timer here keeps a late timeout from reaching mirar() on a script that is being
  // destroyed.
  ~Guion() { reloj_.stop(); }

  // True once every step has been handed to a window; a step still queued by mirar() counts as
  // taken.
  bool terminado() const { return pasos_.empty(); }
  // Titles and texts of the windows that found no step left, in the order they appeared. Pulsar
  // and several tests check that this list is empty.
  const QStringList& sobrantes() const { return sobrantes_; }

 private:
  // Runs on each tick. A window already handled is skipped, so it gets one step however many ticks
  // pass before that step runs. atendida_ remembers only the last window: once a dialog finishes
  // it is cleared, and a window under it that becomes active again is taken as a new one.
  void mirar() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w == atendida_) return;
    atendida_ = w;
    // Only a QDialog reports finished; for any other modal widget atendida_ stays set until
    // another window takes its place or the widget is deleted.
    if (auto* d = qobject_cast<QDialog*>(w))
      QObject::connect(d, &QDialog::finished, d, [this] { atendida_ = nullptr; }, Qt::SingleShotConnection);
    if (pasos_.empty()) {
      // A window nobody expected: noted, and closed so that the test goes on.
      auto* box = qobject_cast<QMessageBox*>(w);
      // For a message box its text is added too, so the failure says which question or warning
      // came unasked.
      sobrantes_ << w->windowTitle() + ": " + (box ? box->text() : QString());
      // Closed later from the event loop rather than inside the timer's slot. Closing the window
      // ends its exec(), so the code under test can go on.
      QTimer::singleShot(0, w, &QWidget::close);
      return;
    }
    // Copied out first, because pop_front destroys the element and the step runs later.
    Paso paso = pasos_.front();
    pasos_.pop_front();
    // Runs on the next pass of the event loop, with the window as context object: if the window is
    // deleted before then, the call is dropped.
    QTimer::singleShot(0, w, [w, paso] { paso(w); });
  }

  // Steps not yet taken, front first.
  std::deque<Paso> pasos_;
  QTimer reloj_;
  // A QPointer, so a deleted window leaves null here instead of an address that a new window could
  // reuse.
  QPointer<QWidget> atendida_;
  QStringList sobrantes_;
};

// Steps.
Guion::Paso ElegirArchivo(const QString& ruta) {
  // Needs Qt's widget-based file dialog, because it looks for the child line edit named
  // fileNameEdit. accept() is virtual, so the file dialog's own accept runs and takes the typed
  // text as the chosen file, as pressing Open would.
  return [ruta](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr) << "se esperaba el di\xC3\xA1logo de archivo, no " << w->windowTitle().toStdString();
    EXPECT_EQ(fd->windowTitle(), "Archivo XML");
    // Typed into the name field, as a user would.
    auto* nombre = fd->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nombre, nullptr);
    nombre->setText(ruta);
    static_cast<QDialog*>(fd)->accept();
  };
}

Guion::Paso CancelarArchivo() {
  // reject() is what Cancel does: exec() returns Rejected and no file is chosen.
  return [](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr);
    fd->reject();
  };
}

// A message box: its text is kept in `texto`, then its button `boton` (the
// only one when empty) is pressed.
Guion::Paso Caja(QString* texto, const QString& boton = {}) {
  // Buttons are tried in the order buttons() gives them. The first visible one is clicked when
  // boton is empty; otherwise it is the first visible one whose text matches, & mnemonic included,
  // as in "&No".
  return [texto, boton](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr) << "se esperaba un mensaje, no " << w->windowTitle().toStdString();
    if (texto) *texto = box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->isVisible() && (boton.isEmpty() || b->text() == boton)) {
        b->click();
        return;
      }
    // The box is closed anyway, so a missing button fails the test without leaving its exec()
    // waiting forever.
    ADD_FAILURE() << "no hay bot\xC3\xB3n " << boton.toStdString();
    box->close();
  };
}

// The box at the end of a run: its text, the summary behind its details,
// whether it offers the report; then it is closed with its OK button.
Guion::Paso Final(QString* texto, QString* resumen, bool* conInforme) {
  // Captures the three output pointers by value, so they must outlive the run. The report button
  // is found by its object name, not by its text.
  return [=](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr) << "se esperaba el mensaje final, no " << w->windowTitle().toStdString();
    *texto = box->text();
    *resumen = box->detailedText();
    *conInforme = box->findChild<QPushButton*>("VerInforme") != nullptr;
    // The final box must carry a standard Ok button, since button() gives null when there is none.
    box->button(QMessageBox::Ok)->click();
  };
}

template <class Dialogo>
Guion::Paso En(std::function<void(Dialogo*)> hacer) {
  // qobject_cast needs Dialogo to declare Q_OBJECT. Any other window fails the step, and the
  // failure names that window's title.
  return [hacer](QWidget* w) {
    auto* d = qobject_cast<Dialogo*>(w);
    ASSERT_NE(d, nullptr) << "otra ventana: " << w->windowTitle().toStdString();
    // If the callback leaves the dialog open, its exec() keeps running and the test waits on it.
    hacer(d);  // the step closes it
  };
}

// ---------------------------------------------------------------------------
// An ITACA file with two templates and a scratch working directory.

const char* const kDosPlantillas = R"(<?xml version="1.0" encoding="UTF-8"?>
<centro codigo="46000001" denominacion="IES Prueba" curso="2012" version="1.0">
  <plantillas_horario>
    <plantilla_horario codigo=" A " descripcion_val="Horari A" descripcion_cas="Horario A" turno="Matinal"/>
    <plantilla_horario codigo="B" descripcion_val="Horari de vesprada" descripcion_cas="Horario de tarde" turno="Vespertino"/>
  </plantillas_horario>
  <sesiones_horario>
    <sesion_horario plantilla="A" dia_semana="L" sesion_orden="10" hora_desde="14:00" hora_hasta="14:55"/>
    <sesion_horario plantilla="A" dia_semana="L" sesion_orden="1" hora_desde="08:00" hora_hasta="08:55"/>
    <sesion_horario plantilla="A" dia_semana="M" sesion_orden="3" hora_desde="09:50" hora_hasta="10:45"/>
    <sesion_horario plantilla=" A" dia_semana="L" sesion_orden="2" hora_desde="08:55" hora_hasta="09:50"/>
    <sesion_horario plantilla="B" dia_semana="L" sesion_orden="1" hora_desde="15:00" hora_hasta="15:55"/>
  </sesiones_horario>
</centro>
)";

// What the dialog lists for A is the day-L sessions, including the one written with template " A".
// They are sorted by their order as a number (1, 2, 10, not 1, 10, 2) and right-aligned to two
// places. The session on day M, order 3, is not among them.
const QStringList kPeriodosA = {" 1 de 08:00 a 08:55", " 2 de 08:55 a 09:50", "10 de 14:00 a 14:55"};
const QStringList kPeriodosB = {" 1 de 15:00 a 15:55"};

class ConDirectorio : public ::testing::Test {
 protected:
  // Points ZTEMP at a fresh ZTEMP folder under this test's temporary folder, keeping the old value
  // for TearDown. It also writes the two-template ITACA file next to that folder.
  void SetUp() override {
    App();
    trabajo_ = dir_ / "ZTEMP";
    std::filesystem::create_directories(trabajo_);
    anterior_ = qgetenv("ZTEMP");
    qputenv("ZTEMP", QByteArray::fromStdString(trabajo_.string()));
    test::Escribir(dir_ / "centro.xml", kDosPlantillas);
  }
  void TearDown() override {
    // Restores the old value, so a test that moves ZTEMP again (the long path below) leaves
    // nothing behind for the next one.
    qputenv("ZTEMP", anterior_);
    // A run must undo its busy cursor on every way out. The check fails the test, then the loop
    // empties the cursor stack so the failure does not carry over to later tests.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "el reloj de arena se ha quedado puesto";
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
  // A path under this test's folder, in the form the windows take.
  QString ruta(const std::string& nombre) const { return Ruta(dir_ / nombre); }
  QString ini() const { return ruta("Zarvelon.ini"); }
  // Writes a SOLUC.DBF with the solution's fields and no records. That is enough for importar,
  // which looks for this file before it asks for anything.
  void solucionVacia() const {
    using dbf::FieldType;
    dbf::Table t("SOLUC", {{"ASIG", FieldType::Text, 10}, {"TAREA", FieldType::Text, 10},
                           {"DIA", FieldType::Integer, 2}, {"HORA", FieldType::Float, 6, 2},
                           {"MARCO", FieldType::Text, 1}, {"CODGRUPO", FieldType::Text, 10},
                           {"PROF", FieldType::Text, 10}, {"AULA", FieldType::Text, 10}});
    t.writeFile(trabajo_ / "SOLUC.DBF");
  }
  // The working tables as a run into Zarvelon leaves them, made through the
  // window.
  void tablasDeZarvelon() {
    // An exportar run with the first template. It goes through the file dialog and the template
    // dialog accepted as shown, then closes the final box with its first visible button, leaving
    // Zarvelon's tables in trabajo_.
    TMForm f(Arranque{});
    Guion guion({ElegirArchivo(ruta("centro.xml")), En<TPlantillas>([](TPlantillas* d) { d->accept(); }),
                 Caja(nullptr)});
    Pulsar(f.BExportar, guion);
    ASSERT_EQ(f.Transformado, 1);
  }
  // Clicks `boton` with the script answering what it opens.
  static void Pulsar(QPushButton* boton, Guion& guion) {
    // click() returns only once everything it opened has closed, since each modal window runs its
    // exec() inside it. So the checks below see the whole run.
    boton->click();
    EXPECT_TRUE(guion.terminado()) << "faltaron ventanas del gui\xC3\xB3n";
    EXPECT_TRUE(guion.sobrantes().isEmpty()) << guion.sobrantes().join(" | ").toStdString();
  }

  test::DirTemporal dir_;
  std::filesystem::path trabajo_;
  QByteArray anterior_;
};

// ---------------------------------------------------------------------------
// Command line.

TEST(LineaComandos, DecideSiSeAlojaYQuePanelMuestra) {
  struct Caso {
    QStringList parametros;
    bool alojado;
    Panel panel;
    quintptr ventana;
    bool noValida;
  };
  // Hosting needs exactly two parameters. The first decides the panel, ignoring case, and an
  // unknown word still hosts with both panels. The second must be bare hex digits: "00400006"
  // gives 0x400006, while a prefix, a blank, a non-hex letter, an empty string or 17 digits mark
  // it invalid.
  const Caso casos[] = {
      {{}, false, Panel::Ambos, 0, false},
      {{"importar"}, false, Panel::Ambos, 0, false},
      {{"importar", "1A2B", "x"}, false, Panel::Ambos, 0, false},
      {{"importar", "1A2B"}, true, Panel::Importar, 0x1A2B, false},
      {{"IMPORTAR", "1a2b"}, true, Panel::Importar, 0x1A2B, false},
      {{"Exportar", "00400006"}, true, Panel::Exportar, 0x400006, false},
      {{"otra", "ff"}, true, Panel::Ambos, 0xFF, false},
      {{"importar", "0x1A2B"}, false, Panel::Ambos, 0, true},  // no prefix is written
      {{"importar", "12G"}, false, Panel::Ambos, 0, true},
      {{"importar", " 12"}, false, Panel::Ambos, 0, true},
      {{"importar", ""}, false, Panel::Ambos, 0, true},
      {{"importar", "1FFFFFFFFFFFFFFFF"}, false, Panel::Ambos, 0, true},  // more than a handle holds
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.parametros.join(' ').toStdString());
    const Arranque a = LeerParametros(c.parametros);
    EXPECT_EQ(a.alojado, c.alojado);
    EXPECT_EQ(a.panel, c.panel);
    EXPECT_EQ(a.ventanaAnfitrion, c.ventana);
    EXPECT_EQ(a.ventanaNoValida, c.noValida);
    // Only an invalid handle keeps its text, which is the second parameter as given.
    if (c.noValida) {
      EXPECT_EQ(a.textoVentana, c.parametros[1]);
    }
  }
}

// ---------------------------------------------------------------------------
// The result flag in the host's INI file.

TEST(ArchivoIni, CambiaSoloLaClaveDelResultado) {
  struct Caso {
    const char* nombre;
    QByteArray antes, despues;
  };
  // Section and key are matched ignoring case and the blanks round the key, and the line is
  // rewritten as Transformado=1. A missing section is appended at the end, and a missing key goes
  // after the section's last entry, before any blank line. Line endings follow the file (CR LF or
  // LF), and other lines come back byte for byte.
  const Caso casos[] = {
      {"vac\xC3\xAD" "o", "", "[Transformadores]\r\nTransformado=1\r\n"},
      {"sin la secci\xC3\xB3n", "[Zarvelon]\r\nRuta=C:\\ZX30\r\n",
       "[Zarvelon]\r\nRuta=C:\\ZX30\r\n[Transformadores]\r\nTransformado=1\r\n"},
      {"sin salto al final", "[Zarvelon]\r\nRuta=C:\\ZX30",
       "[Zarvelon]\r\nRuta=C:\\ZX30\r\n[Transformadores]\r\nTransformado=1\r\n"},
      {"valor anterior, sin importar may\xC3\xBAsculas",
       "; del anfitri\xF3n\r\n[transformadores]\r\n transformado = -1\r\nOtra=2\r\n[Datos Curso]\r\nA\xF1o=2012\r\n",
       "; del anfitri\xF3n\r\n[transformadores]\r\nTransformado=1\r\nOtra=2\r\n[Datos Curso]\r\nA\xF1o=2012\r\n"},
      {"la secci\xC3\xB3n sin la clave, seguida de otra",
       "[Transformadores]\r\nOtra=2\r\n\r\n[Zarvelon]\r\nX=1\r\n",
       "[Transformadores]\r\nOtra=2\r\nTransformado=1\r\n\r\n[Zarvelon]\r\nX=1\r\n"},
      {"una clave comentada no cuenta", "[Transformadores]\n;Transformado=5\n",
       "[Transformadores]\n;Transformado=5\nTransformado=1\n"},
      {"una clave que solo empieza igual", "[Transformadores]\nTransformados=5\n",
       "[Transformadores]\nTransformados=5\nTransformado=1\n"},
      {"finales de l\xC3\xADnea LF", "[Transformadores]\nTransformado=0\n[Z]\n", "[Transformadores]\nTransformado=1\n[Z]\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(ConClaveIni(c.antes, kSeccionIni, kClaveIni, "1"), c.despues);
  }
}

// ---------------------------------------------------------------------------
// Texts between the core and the windows.

// Messages of the core are UTF-8 as they come; values are Windows-1252.
TEST(Textos, MensajesEnUtf8YValoresEnWindows1252) {
  struct Caso {
    std::string entrada;
    const char* mostrado;
  };
  const Caso casos[] = {
      {kNoExisteArchivoXmlOSolucion, "No existe archivo XML o Soluci\xC3\xB3n."},
      {"XML mal formado en la l\xC3\xADnea 3", "XML mal formado en la l\xC3\xADnea 3"},
      {"Primera,\r\nsegunda", "Primera,\nsegunda"},
  };
  // Mensaje reads the core's text as UTF-8 and turns each CR LF into LF.
  for (const auto& c : casos) EXPECT_EQ(Mensaje(c.entrada), U(c.mostrado)) << c.entrada;
  // Mostrar reads its bytes as Windows-1252. Byte 0x80 gives that code page's character for it,
  // and 0x81, which the code page leaves unassigned, gives U+0081.
  EXPECT_EQ(Mostrar("\x80 \x81"), U("\xE2\x82\xAC \xC2\x81"));
  // A Windows-1252 value survives the round trip through Mostrar and then Cp1252, byte for byte.
  EXPECT_EQ(Cp1252(Mostrar(std::string("VALENCI\xC1"))), "VALENCI\xC1");
  // A character that Windows-1252 cannot hold becomes '?'.
  EXPECT_EQ(Cp1252(U("\xE2\x82\xAC y \xE4\xB8\xAD")), "\x80 y ?");
}

TEST(Degradado, ColoresDeDiseno) {
  App();
  struct Caso {
    unsigned bgr;
    QColor rgb;
  };
  const Caso casos[] = {{16698818, QColor(0xC2, 0xCD, 0xFE)},
                        {16708303, QColor(0xCF, 0xF2, 0xFE)},
                        {15128780, QColor(0xCC, 0xD8, 0xE6)},
                        {8246265, QColor(0xF9, 0xD3, 0x7D)},
                        {14544639, QColor(0xFF, 0xEE, 0xDD)}};
  // DesdeBgr reads the colour in BGR order. For example, 16698818 is 0xFECDC2: the lowest byte
  // 0xC2 becomes red, 0xCD green and the top byte 0xFE blue.
  for (const auto& c : casos) EXPECT_EQ(GradientPanel::DesdeBgr(c.bgr), c.rgb) << c.bgr;

  // Start at the top, middle halfway, end at the bottom; and sideways when
  // horizontal (pixels are sampled at their centres: a few units off).
  auto cerca = [](QRgb a, QColor b) {
    const QColor c(a);
    return std::abs(c.red() - b.red()) <= 6 && std::abs(c.green() - b.green()) <= 6 &&
           std::abs(c.blue() - b.blue()) <= 6;
  };
  GradientPanel p;
  // At 201 pixels the rows run from 0 to 200, so row 100 is exactly halfway and the three samples
  // fall on the start, middle and end stops.
  p.resize(201, 201);
  p.setColores(Qt::red, Qt::white, Qt::blue);
  QImage img = p.grab().toImage();
  EXPECT_TRUE(cerca(img.pixel(10, 0), Qt::red));
  EXPECT_TRUE(cerca(img.pixel(10, 100), Qt::white));
  EXPECT_TRUE(cerca(img.pixel(10, 200), Qt::blue));
  EXPECT_TRUE(cerca(img.pixel(190, 0), Qt::red));
  // Horizontal, the same stops run from left to right, so column 0 is red and column 200 blue
  // whatever the row.
  p.setOrientacion(Qt::Horizontal);
  img = p.grab().toImage();
  EXPECT_TRUE(cerca(img.pixel(0, 190), Qt::red));
  EXPECT_TRUE(cerca(img.pixel(200, 10), Qt::blue));
}

// ---------------------------------------------------------------------------
// Questions of a run.

TEST(Preguntas, CadaFormaDeCerrarLaCajaDaSuRespuesta) {
  // Confirmar shows a modal box and turns the way it was closed into an answer. Its two buttons
  // give Si and No, Escape and the close box give Cerrada, and Enter presses the default button,
  // "&Si".
  App();
  struct Caso {
    const char* nombre;
    std::function<void(QMessageBox*)> cerrar;
    Respuesta esperada;
  };
  // Clicks each button whose text matches exactly, & mnemonic included.
  auto pulsar = [](const char* texto) {
    return [texto](QMessageBox* b) {
      for (QAbstractButton* x : b->buttons())
        if (x->text() == texto) x->click();
    };
  };
  const Caso casos[] = {
      {"Si", pulsar("&Si"), Respuesta::Si},
      {"No", pulsar("&No"), Respuesta::No},
      {"Escape", [](QMessageBox* b) { Tecla(b, Qt::Key_Escape); }, Respuesta::Cerrada},
      {"cierre", [](QMessageBox* b) { b->close(); }, Respuesta::Cerrada},
      {"Intro", [](QMessageBox* b) { Tecla(b, Qt::Key_Return); }, Respuesta::Si},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    QStringList visibles;
    QString titulo, texto;
    // Starts as NoIcon, so a box that never showed leaves a mismatch.
    QMessageBox::Icon icono{};
    Guion guion({[&](QWidget* w) {
      auto* b = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(b, nullptr);
      titulo = b->windowTitle();
      texto = b->text();
      icono = b->icon();
      for (QAbstractButton* x : b->buttons())
        if (x->isVisible()) visibles << x->text();
      c.cerrar(b);
    }});
    // With no parent, the box is a top-level modal window that the script finds through
    // activeModalWidget.
    PreguntasCaja preguntas(nullptr);
    EXPECT_EQ(preguntas.Confirmar("¿Seguro?\r\nSí"), c.esperada);
    EXPECT_EQ(titulo, U("Confirmaci\xC3\xB3n"));
    EXPECT_EQ(texto, U("\xC2\xBFSeguro?\nS\xC3\xAD"));
    EXPECT_EQ(icono, QMessageBox::Question);
    EXPECT_EQ(visibles, QStringList({"&Si", "&No"}));
  }
}

// A run's question is shown by its text, one line per CR LF, and answered in
// the same box.
TEST(Preguntas, CadaPreguntaMuestraSuTexto) {
  App();
  // For each question of a run, the box shows the text TextoPregunta gives, with CR LF turned into
  // LF, and "&No" answers No.
  for (const Pregunta p : {Pregunta::TodasPlantillas, Pregunta::QuitarSinClases}) {
    QString titulo, texto;
    Guion guion({[&](QWidget* w) {
      auto* b = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(b, nullptr);
      titulo = b->windowTitle();
      texto = b->text();
      for (QAbstractButton* x : b->buttons())
        if (x->text() == "&No") x->click();
    }});
    PreguntasCaja preguntas(nullptr);
    EXPECT_EQ(preguntas.preguntar(p), Respuesta::No);
    EXPECT_EQ(titulo, QStringLiteral("Confirmación"));
    EXPECT_EQ(texto, QString::fromUtf8(TextoPregunta(p)).replace("\r\n", "\n"));
    EXPECT_TRUE(texto.contains(p == Pregunta::TodasPlantillas ? QStringLiteral("¿Importar Datos de todas las Plantillas?")
                                                              : QStringLiteral("¿Quieren quitar dichos Grupos")))
        << texto.toStdString();
  }
}

// ---------------------------------------------------------------------------
// Template dialog.

class DialogoPlantillas : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // doc_ is declared before cat_, so it is built first and cat_ reads a finished document;
  // swapping the two declarations would change that order.
  xml::Document doc_ = xml::Document::parse(kDosPlantillas, "prueba");
  CatalogoPlantillas cat_{doc_};
  // kValencia read through Mostrar, which gives the text the language box shows.
  static QString Valencia() { return Mostrar(kValencia); }
};

TEST_F(DialogoPlantillas, SeAbreSegunElModo) {
  struct Caso {
    int tag;
    QString codigo, nombre, turno, label9;
    QStringList periodos;
    bool idiomaVisible;
  };
  // Exportar opens at the first code, trimmed from " A " to "A", with its details shown. Importar
  // opens with nothing chosen, "-" in both labels and the language box hidden. The expected label
  // ending is chosen by comparing the tag with 0.
  const Caso casos[] = {
      {TPlantillas::kTagExportar, "A", "Horari A", "Matinal", "Recoger Textos en: -------------->", kPeriodosA, true},
      {TPlantillas::kTagImportar, "", "-", "-", U("EXPORTACI\xC3\x93N A ITACA"), {}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tag);
    TPlantillas d(nullptr, c.tag, cat_, Valencia());
    // Shown first, because isVisible is false for every widget whose window is hidden.
    d.show();
    EXPECT_EQ(d.ComboBoxPlantilla->currentText(), c.codigo);
    EXPECT_EQ(d.ComboBoxPlantilla->count(), 2);
    EXPECT_EQ(d.LabelNombre->text(), c.nombre);
    EXPECT_EQ(d.LabelTurno->text(), c.turno);
    EXPECT_EQ(d.Periodos(), c.periodos);
    EXPECT_EQ(d.Label9->text(), c.label9);
    EXPECT_EQ(d.ComboBoxValCast->isVisible(), c.idiomaVisible);
    EXPECT_EQ(d.LabelPlantillas->text().endsWith(c.tag == 0 ? "Horario en Zarvelon." : "Horario a ITACA."), true);
  }
}

TEST_F(DialogoPlantillas, CadaCambioDeCualquierComboRefrescaLoMostrado) {
  TPlantillas d(nullptr, TPlantillas::kTagExportar, cat_, Valencia());
  struct Paso {
    const char* nombre;
    std::function<void()> hacer;
    QString nombrePlantilla, turno;
    QStringList periodos;
  };
  // The steps act on one dialog in turn, so each one starts from what the step before left.
  const Paso pasos[] = {
      {"elegir B", [&] { d.ComboBoxPlantilla->setCurrentIndex(1); }, "Horari de vesprada", "Vespertino", kPeriodosB},
      {"castellano", [&] { d.ComboBoxValCast->setCurrentIndex(1); }, "Horario de tarde", "Vespertino", kPeriodosB},
      {"escribir A", [&] { d.ComboBoxPlantilla->setEditText("A"); }, "Horario A", "Matinal", kPeriodosA},
      {"idioma escrito", [&] { d.ComboBoxValCast->setEditText(Valencia()); }, "Horari A", "Matinal", kPeriodosA},
      // Compared as typed: letter case counts, blanks are not removed.
      {"min\xC3\xBAscula", [&] { d.ComboBoxPlantilla->setEditText("a"); }, "-", "-", {}},
      {"con blancos", [&] { d.ComboBoxPlantilla->setEditText("B "); }, "-", "-", {}},
      {"desconocido", [&] { d.ComboBoxPlantilla->setEditText("ZZ"); }, "-", "-", {}},
      {"vac\xC3\xAD" "o", [&] { d.ComboBoxPlantilla->setEditText(""); }, "-", "-", {}},
  };
  for (const auto& p : pasos) {
    SCOPED_TRACE(p.nombre);
    // The labels are already up to date on return, with no event loop between: the combo boxes'
    // signals are handled in the same call.
    p.hacer();
    EXPECT_EQ(d.LabelNombre->text(), p.nombrePlantilla);
    EXPECT_EQ(d.LabelTurno->text(), p.turno);
    EXPECT_EQ(d.Periodos(), p.periodos);
  }
}

TEST_F(DialogoPlantillas, CualquierCierreDevuelveLoQueMuestra) {
  struct Caso {
    const char* nombre;
    std::function<void(TPlantillas&)> cerrar;
  };
  // Continuar, the close box and Escape each hand back what is shown: the code trimmed, its turn,
  // the language and the periods.
  const Caso casos[] = {
      {"Continuar", [](TPlantillas& d) { d.BitBtnContinuar->click(); }},
      {"cierre de la ventana", [](TPlantillas& d) { d.close(); }},
      {"Escape", [](TPlantillas& d) { Tecla(&d, Qt::Key_Escape); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    TPlantillas d(nullptr, TPlantillas::kTagExportar, cat_, Valencia());
    d.show();
    d.ComboBoxValCast->setCurrentText("CASTELLANO");
    // While "  B " is in the box, the lookup finds nothing and the turn shows "-", because lookups
    // take the text as typed.
    d.ComboBoxPlantilla->setEditText("  B ");  // trimmed only when handed back
    EXPECT_EQ(d.LabelTurno->text(), "-");
    d.ComboBoxPlantilla->setEditText("B");
    c.cerrar(d);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Plantilla, "B");
    EXPECT_EQ(d.Turno, "Vespertino");
    EXPECT_EQ(d.Idioma(), "CASTELLANO");
    const EleccionPlantilla e = d.Eleccion();
    EXPECT_EQ(e.plantilla, "B");
    EXPECT_EQ(e.turno, "Vespertino");
    EXPECT_EQ(e.periodos, std::vector<std::string>{" 1 de 15:00 a 15:55"});
  }
  // Nothing chosen in mode 2: an empty template and the turn "-".
  TPlantillas d(nullptr, TPlantillas::kTagImportar, cat_, Valencia());
  // Importar starts with nothing chosen, so closing it at once hands back an empty code and the
  // turn "-".
  d.show();
  d.close();
  EXPECT_EQ(d.Plantilla, "");
  EXPECT_EQ(d.Turno, "-");
  // A code typed with blanks around it is handed back trimmed.
  TPlantillas e(nullptr, TPlantillas::kTagImportar, cat_, Valencia());
  e.show();
  // Blanks and a tab on both sides, all removed on hand back.
  e.ComboBoxPlantilla->setEditText(" \tA  ");
  e.close();
  EXPECT_EQ(e.Plantilla, "A");
}

TEST_F(DialogoPlantillas, TomaElIdiomaDeLaVentanaPrincipal) {
  // The main window's language text is taken exactly as given.
  TPlantillas d(nullptr, TPlantillas::kTagExportar, cat_, "CASTELLANO");
  EXPECT_EQ(d.ComboBoxValCast->currentText(), "CASTELLANO");
  EXPECT_EQ(d.LabelNombre->text(), "Horario A");
  // Any text other than exactly VALENCIÁ gives the Castilian name.
  TPlantillas e(nullptr, TPlantillas::kTagExportar, cat_, "VALENCIA");
  EXPECT_EQ(e.LabelNombre->text(), "Horario A");
}

TEST_F(DialogoPlantillas, SinPlantillasNoHayNadaQueElegir) {
  // A centre with no templates: the list is empty in both modes, and closing hands back nothing
  // chosen.
  const xml::Document vacio = xml::Document::parse("<centro/>", "vac\xC3\xAD" "o");
  const CatalogoPlantillas cat(vacio);
  for (int tag : {TPlantillas::kTagExportar, TPlantillas::kTagImportar}) {
    TPlantillas d(nullptr, tag, cat, Valencia());
    d.show();
    EXPECT_EQ(d.ComboBoxPlantilla->count(), 0);
    d.close();
    EXPECT_EQ(d.Plantilla, "");
    EXPECT_EQ(d.Turno, "-");
    EXPECT_TRUE(d.Periodos().isEmpty());
  }
}

// ---------------------------------------------------------------------------
// Target course dialog.

TEST(DialogoCurso, LaEtiquetaLlevaElCursoYCualquierCierreLoDevuelve) {
  App();
  struct Caso {
    const char* nombre;
    QString inicial;
    std::function<void(TCurExp&)> cambiar;
    std::function<void(TCurExp&)> cerrar;
    QString devuelto;
  };
  // Continuar and the close box both end the dialog. The label follows the edit text as it
  // changes, and whatever is in the edit at close is handed back, even when empty. For example,
  // typing "20" and then clearing it returns "" although the course shown at the start was 2012.
  auto continuar = [](TCurExp& d) { d.BitBtnContinuar->click(); };
  auto cerrar = [](TCurExp& d) { d.close(); };
  const Caso casos[] = {
      {"sin tocar", "2012", [](TCurExp&) {}, cerrar, "2012"},
      {"elegir 2013", "2012", [](TCurExp& d) { d.ComboBoxCurso->setCurrentIndex(3); }, continuar, "2013"},
      {"escribir 2021", "2012", [](TCurExp& d) { d.ComboBoxCurso->lineEdit()->insert("2021"); }, cerrar,
       "2021"},
      {"borrar lo escrito", "2012",
       [](TCurExp& d) {
         d.ComboBoxCurso->lineEdit()->insert("20");
         d.ComboBoxCurso->lineEdit()->clear();
       },
       continuar, ""},
      {"curso vac\xC3\xAD" "o en ITACA", "", [](TCurExp&) {}, continuar, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    TCurExp d(nullptr, c.inicial);
    d.show();
    EXPECT_EQ(d.LabelCurActual->text(), c.inicial);
    EXPECT_EQ(d.ComboBoxCurso->currentText(), "");
    // Eleven entries and an empty edit text at the start; index 3 holds "2013".
    EXPECT_EQ(d.ComboBoxCurso->count(), 11);
    c.cambiar(d);
    EXPECT_EQ(d.LabelCurActual->text(), c.devuelto);
    c.cerrar(d);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.CursoDestino, c.devuelto);
  }
}

// ---------------------------------------------------------------------------
// Main window.

TEST(VentanaPrincipal, ComponentesConSusNombres) {
  App();
  TMForm f(Arranque{});
  EXPECT_EQ(f.objectName(), "MForm");
  EXPECT_EQ(f.windowTitle(), "Exportar e importar datos entre Zarvelon e ITACA");
  EXPECT_EQ(f.size(), QSize(632, 266));
  EXPECT_EQ(f.pos(), QPoint(194, 167));
  struct Caso {
    const char* nombre;
    const char* padre;
    QString texto;
  };
  const Caso casos[] = {
      {"Draw3D1", "MForm", ""},
      {"Draw3D2", "MForm", ""},
      {"Draw3D3", "MForm", ""},
      {"BExportar", "Draw3D2", "Aceptar"},
      {"BImportar", "Draw3D3", "Aceptar"},
      {"BClose", "Draw3D1", "&Salir"},
      {"Button1", "Draw3D1", "F1 Ayuda"},
      {"Label1", "Draw3D1", "TransZarvelonITACA para ZX30 V-1.0"},
      {"Label3", "Draw3D2", "Transformar datos desde ITACA hacia Zarvelon "},
      {"Label4", "Draw3D3", "Transformar datos desde Zarvelon hacia ITACA"},
      {"Label9", "Draw3D2", "Recoger Textos en:"},
      {"ComboBoxValCast", "Draw3D2", U("VALENCI\xC3\x81")},
      {"ListBoxPlanti", "Draw3D1", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The widgets are found by name, so a renamed one fails here. findChild searches all
    // descendants, which is why the parent is checked on its own.
    auto* w = f.findChild<QWidget*>(c.nombre);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), c.padre);
    QString texto;
    // At most one of the three casts succeeds; a panel matches none of them and keeps an empty
    // text.
    if (auto* b = qobject_cast<QPushButton*>(w)) texto = b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) texto = l->text();
    if (auto* cb = qobject_cast<QComboBox*>(w)) texto = cb->currentText();
    EXPECT_EQ(texto, c.texto);
  }
  EXPECT_TRUE(f.ComboBoxValCast->isEditable());
  EXPECT_EQ(f.ComboBoxValCast->count(), 2);
  EXPECT_TRUE(f.ListBoxPlanti->isHidden());
  EXPECT_FALSE(f.BExportar->icon().isNull());
  // The file dialog is a member built along with the window; the checks run before any run has
  // started.
  EXPECT_EQ(f.OpenDialogXML->objectName(), "OpenDialogXML");
  EXPECT_EQ(f.OpenDialogXML->windowTitle(), "Archivo XML");
  EXPECT_EQ(f.OpenDialogXML->nameFilters(), QStringList{"*.xml"});
  EXPECT_EQ(f.OpenDialogXML->defaultSuffix(), "xml");
}

TEST(VentanaPrincipal, AlojadaMuestraSoloElPanelPedido) {
  App();
  struct Caso {
    Panel panel;
    bool exportarVisible, importarVisible;
  };
  // Hosted, the window has no frame and sits at 0,0 inside the host. A single panel takes the full
  // width of 632 and the height down to the bottom strip's top. With both panels, the left one
  // covers x 0 to 314 and the right one starts at 316, 317 pixels wide.
  const Caso casos[] = {{Panel::Importar, false, true}, {Panel::Exportar, true, false}, {Panel::Ambos, true, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.panel));
    Arranque a;
    a.alojado = true;
    a.panel = c.panel;
    TMForm f(a);
    f.show();
    // Hosted, NumParams reads 2 even though Arranque was filled in by hand here.
    EXPECT_EQ(f.NumParams, 2);
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.pos(), QPoint(0, 0));
    EXPECT_EQ(f.Draw3D2->isVisible(), c.exportarVisible);
    EXPECT_EQ(f.Draw3D3->isVisible(), c.importarVisible);
    EXPECT_TRUE(f.Draw3D1->isVisible());
    if (c.panel == Panel::Ambos) {
      EXPECT_EQ(f.Draw3D2->geometry(), QRect(0, 0, 315, 169));
      EXPECT_EQ(f.Draw3D3->geometry(), QRect(316, 0, 317, 169));
    } else {
      // The one panel takes everything above the bottom strip.
      QWidget* panel = c.panel == Panel::Importar ? f.Draw3D3 : f.Draw3D2;
      EXPECT_EQ(panel->geometry(), QRect(0, 0, 632, f.Draw3D1->y()));
    }
  }
}

TEST_F(ConDirectorio, AlCerrarSoloEscribeElResultadoAlojada) {
  struct Caso {
    bool alojado;
    int transformado;
    QByteArray antes;  // null: no file
    QByteArray despues;
  };
  // Closing writes the flag only when hosted, putting Transformado as it stands, -1 included, in
  // place of the old value. Not hosted, the file is left as it was, whether it exists or not.
  const Caso casos[] = {
      {true, 0, {}, "[Transformadores]\r\nTransformado=0\r\n"},
      {true, -1, "[Zarvelon]\r\nRuta=C:\\ZX30\r\n[Transformadores]\r\nTransformado=1\r\n",
       "[Zarvelon]\r\nRuta=C:\\ZX30\r\n[Transformadores]\r\nTransformado=-1\r\n"},
      {false, 1, {}, {}},
      {false, 1, "[Transformadores]\r\nTransformado=7\r\n", "[Transformadores]\r\nTransformado=7\r\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.alojado) + " " + std::to_string(c.transformado));
    QFile::remove(ini());
    // A default-constructed QByteArray is null and means no file; an empty literal would write an
    // empty file instead.
    if (!c.antes.isNull()) test::Escribir(dir_ / "Zarvelon.ini", c.antes.toStdString());
    Arranque a;
    a.alojado = c.alojado;
    TMForm f(a);
    // Sends the flag to this test's folder.
    f.setRutaIni(ini());
    f.show();
    f.Transformado = c.transformado;
    f.BClose->click();
    EXPECT_FALSE(f.isVisible());
    QFile leido(ini());
    if (c.despues.isNull()) {
      EXPECT_FALSE(leido.exists());
    } else {
      ASSERT_TRUE(leido.open(QIODevice::ReadOnly));
      EXPECT_EQ(leido.readAll(), c.despues);
    }
  }
}

// ---------------------------------------------------------------------------
// The two runs as the user goes through them.

TEST_F(ConDirectorio, ExportarDejaElegirPlantillaEIdiomaYTerminaUnaSolaVez) {
  TMForm f(Arranque{});
  f.show();
  QString fin, resumen;
  bool conInforme = false;
  QString codigoAlAbrir;
  // Closing the template dialog with its close box still takes its choice, so template B and
  // Castilian go into the run.
  Guion guion({ElegirArchivo(ruta("centro.xml")), En<TPlantillas>([&](TPlantillas* d) {
                 EXPECT_EQ(d->tag(), TPlantillas::kTagExportar);
                 codigoAlAbrir = d->ComboBoxPlantilla->currentText();
                 d->ComboBoxPlantilla->setCurrentIndex(1);
                 d->ComboBoxValCast->setCurrentText("CASTELLANO");
                 d->close();  // the title bar's close box: no cancel
               }),
               Final(&fin, &resumen, &conInforme)});
  Pulsar(f.BExportar, guion);
  EXPECT_EQ(codigoAlAbrir, "A");
  EXPECT_EQ(fin, "Proceso finalizado");
  EXPECT_TRUE(resumen.contains("PROFT")) << resumen.toStdString();
  EXPECT_TRUE(conInforme);
  EXPECT_EQ(f.Transformado, 1);
  // After a successful run both run buttons are disabled. Not hosted, the window stays open.
  EXPECT_FALSE(f.BExportar->isEnabled());
  EXPECT_FALSE(f.BImportar->isEnabled());
  EXPECT_TRUE(f.isVisible());  // by itself the window stays
  EXPECT_EQ(f.ArchivoXML, ruta("centro.xml"));
  EXPECT_EQ(f.PlantillaSel, "B");
  EXPECT_EQ(f.TurnoSel, "Vespertino");
  EXPECT_EQ(f.ComboBoxValCast->currentText(), "CASTELLANO");
  ASSERT_EQ(f.ListBoxPlanti->count(), 1);
  EXPECT_EQ(f.ListBoxPlanti->item(0)->text(), kPeriodosB[0]);
  // The run got the choice: the time slots are those of B.
  const dbf::Table tramos = dbf::Table::readFile(trabajo_ / "DIASHORAST.DBF");
  ASSERT_GT(tramos.recordCount(), 0u);
  // The MARCOXML field of record 1 in DIASHORAST.DBF names the template the run used.
  EXPECT_EQ(tramos.getText(1, tramos.fieldIndex("MARCOXML")), "B");
}

TEST_F(ConDirectorio, SinArchivoSeAvisaYAlojadaSeCierraConMenosUno) {
  struct Caso {
    const char* nombre;
    bool alojado;
    bool importar;
    std::function<Guion::Paso()> archivo;
  };
  // importar misses SOLUC.DBF before it asks for anything: no dialog then.
  const Caso casos[] = {
      {"exportar, cancelado", false, false, [] { return CancelarArchivo(); }},
      {"exportar, cancelado, alojada", true, false, [] { return CancelarArchivo(); }},
      {"exportar, nombre que no existe, alojada", true, false, [this] { return ElegirArchivo(ruta("otro")); }},
      {"importar, cancelado", false, true, [] { return CancelarArchivo(); }},
      {"importar, sin SOLUC, alojada", true, true, nullptr},
  };
  // One exportar runs first, so importar finds Zarvelon's tables. Each case then removes SOLUC.DBF
  // and writes an empty one back only where importar must get as far as its file dialog.
  tablasDeZarvelon();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::filesystem::remove(trabajo_ / "SOLUC.DBF");
    if (c.archivo && c.importar) solucionVacia();
    QFile::remove(ini());
    Arranque a;
    a.alojado = c.alojado;
    TMForm f(a);
    f.setRutaIni(ini());
    f.show();
    QString aviso;
    std::vector<Guion::Paso> pasos;
    if (c.archivo) {
      // Importar first shows its notice about which XML to open, answered with its only button.
      if (c.importar) pasos.push_back(Caja(nullptr));
      pasos.push_back(c.archivo());
    }
    pasos.push_back(Caja(&aviso));
    Guion guion(pasos);
    Pulsar(c.importar ? f.BImportar : f.BExportar, guion);
    EXPECT_EQ(aviso, c.importar ? U("No existe archivo XML o Soluci\xC3\xB3n.") : U("No existe archivo"));
    // Hosted, a run with no file ends the window and writes -1 to the INI. Not hosted, the window
    // stays open, the flag stays 0 and no INI is written.
    EXPECT_EQ(f.Transformado, c.alojado ? -1 : 0);
    EXPECT_EQ(f.isVisible(), !c.alojado);
    EXPECT_TRUE(f.BExportar->isEnabled());
    EXPECT_TRUE(f.BImportar->isEnabled());
    EXPECT_EQ(QFile::exists(ini()), c.alojado);
  }
}

TEST_F(ConDirectorio, UnErrorDelNucleoSeMuestraYNoCambiaNada) {
  struct Caso {
    const char* nombre;
    std::function<void()> preparar;
    bool conPlantillas;  // the file is read: the template dialog comes first
    const char* enElMensaje;
    bool antesDeTodo = false;  // told before the file dialog (answered "&No" where it asks)
  };
  const Caso casos[] = {
      {"no es XML", [this] { test::Escribir(dir_ / "centro.xml", "esto no es XML"); }, false, "centro.xml"},
      {"sin directorio de trabajo", [this] { std::filesystem::remove_all(trabajo_); }, true, "ZTEMP", true},
      {"una tabla ocupada por una carpeta",
       [this] { std::filesystem::create_directories(trabajo_ / "PROFT.DBF" / "dentro"); }, true,
       "PROFT.DBF: es una carpeta"},
  };
  // Each case starts from a complete working folder and XML, then breaks one thing.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::filesystem::create_directories(trabajo_);
    test::Escribir(dir_ / "centro.xml", kDosPlantillas);
    c.preparar();
    TMForm f(Arranque{});
    f.show();
    QString error;
    std::vector<Guion::Paso> pasos;
    // Without the working folder the window asks first whether to create it. Answering "&No" ends
    // the run with that box, whose text must name ZTEMP.
    if (c.antesDeTodo) {
      pasos.push_back(Caja(&error, "&No"));
    } else {
      pasos.push_back(ElegirArchivo(ruta("centro.xml")));
      if (c.conPlantillas) pasos.push_back(En<TPlantillas>([](TPlantillas* d) { d->accept(); }));
      pasos.push_back(Caja(&error));
    }
    Guion guion(pasos);
    Pulsar(f.BExportar, guion);
    EXPECT_TRUE(error.contains(c.enElMensaje)) << error.toStdString();
    for (int err = 1; err < 134; ++err)  // never the system's English
      EXPECT_FALSE(error.contains(QString::fromLocal8Bit(std::strerror(err)))) << error.toStdString();
    // A failed run leaves the flag at 0, the buttons enabled and the window open.
    EXPECT_EQ(f.Transformado, 0);
    EXPECT_TRUE(f.BExportar->isEnabled());
    EXPECT_TRUE(f.BImportar->isEnabled());
    EXPECT_TRUE(f.isVisible());
  }
}

TEST_F(ConDirectorio, ImportarPideArchivoPlantillaYCursoYEscribeElResultado) {
  tablasDeZarvelon();
  solucionVacia();
  QFile::remove(ini());

  Arranque a;
  a.alojado = true;
  a.panel = Panel::Importar;
  TMForm f(a);
  f.setRutaIni(ini());
  f.show();
  QString aviso, fin;
  // The windows come in this order: the notice, the file dialog, the template dialog in importar
  // mode, the course dialog and the final box.
  Guion guion({Caja(&aviso), ElegirArchivo(ruta("centro.xml")), En<TPlantillas>([](TPlantillas* d) {
                 EXPECT_EQ(d->tag(), TPlantillas::kTagImportar);
                 // The template the tables were made with, as DIASHORAST.DBF records it.
                 EXPECT_EQ(d->ComboBoxPlantilla->currentText(), "A");
                 EXPECT_FALSE(d->ComboBoxValCast->isVisible());
                 d->ComboBoxPlantilla->setEditText("B");
                 d->BitBtnContinuar->click();
               }),
               En<TCurExp>([](TCurExp* d) {
                 EXPECT_EQ(d->LabelCurActual->text(), "2012");
                 d->ComboBoxCurso->setEditText("2021");
                 // Closed with its close box, the course dialog still hands back 2021.
                 d->close();
               }),
               Caja(&fin)});
  Pulsar(f.BImportar, guion);
  EXPECT_EQ(aviso, U("Deber\xC3\xA1 Abrir el fichero XML de ITACA,\ndesde el cual realiz\xC3\xB3 la Importaci\xC3\xB3n a Zarvelon"));
  EXPECT_EQ(fin, "Proceso finalizado");
  EXPECT_EQ(f.Transformado, 1);
  EXPECT_EQ(f.PlantillaSel, "B");
  EXPECT_EQ(f.CursoDestino, "2021");
  EXPECT_FALSE(f.isVisible());  // hosted: closed after the run
  QFile flag(ini());
  ASSERT_TRUE(flag.open(QIODevice::ReadOnly));
  EXPECT_EQ(flag.readAll(), "[Transformadores]\r\nTransformado=1\r\n");

  // The result is written beside the chosen XML, named "ResultadoZarvelon" followed by that file's
  // name, and its curso attribute holds the course that was chosen.
  const xml::Document resultado = xml::Document::load(dir_ / "ResultadoZarveloncentro.xml");
  EXPECT_EQ(resultado.root().attr("curso"), "2021");
  const dbf::Table tramos = dbf::Table::readFile(trabajo_ / "DIASHORAST.DBF");
  ASSERT_GT(tramos.recordCount(), 0u);
  EXPECT_EQ(tramos.getText(1, tramos.fieldIndex("MARCOXML")), "B");
}

// A run that would write a hollow result asks first, "&No" by default, and
// changes nothing unless told to go on; importar without a template does not
// run at all.
TEST_F(ConDirectorio, UnResultadoVacioSePreguntaYSinPlantillaNoSeImporta) {
  std::string xml = kDosPlantillas;
  // Inserts a third template, C, with no sessions and only a Valencian description, just before
  // the closing tag; replace with a length of 0 inserts.
  xml.replace(xml.find("  </plantillas_horario>"), 0,
              "    <plantilla_horario codigo=\"C\" descripcion_val=\"Sense periodes\" turno=\"Matinal\"/>\n");
  test::Escribir(dir_ / "centro.xml", xml);
  auto elegirC = En<TPlantillas>([](TPlantillas* d) {
    d->ComboBoxPlantilla->setCurrentText("C");
    d->accept();
  });
  QString pregunta, porOmision;
  auto responder = [&](const QString& boton) {
    // The button text is captured by value, since the argument is gone when the step runs.
    // pregunta and porOmision are captured by reference.
    return [&, boton](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      pregunta = box->text();
      porOmision = box->defaultButton() ? box->defaultButton()->text() : QString();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == boton) b->click();
    };
  };
  {
    TMForm f(Arranque{});
    f.show();
    Guion guion({ElegirArchivo(ruta("centro.xml")), elegirC, responder("&No")});
    Pulsar(f.BExportar, guion);
    EXPECT_TRUE(pregunta.contains("DIASHORAST")) << pregunta.toStdString();
    EXPECT_TRUE(pregunta.endsWith(U("\u00BFContinuar de todos modos?"))) << pregunta.toStdString();
    EXPECT_EQ(porOmision, "&No");
    EXPECT_EQ(f.Transformado, 0);
    // Answered "&No", nothing is written: the table does not exist afterwards.
    EXPECT_FALSE(std::filesystem::exists(trabajo_ / "DIASHORAST.DBF"));
  }
  {
    TMForm f(Arranque{});
    f.show();
    QString fin;
    Guion guion({ElegirArchivo(ruta("centro.xml")), elegirC, responder("&Si"), Caja(&fin)});
    Pulsar(f.BExportar, guion);
    EXPECT_EQ(fin, "Proceso finalizado");
    EXPECT_EQ(f.Transformado, 1);
    EXPECT_TRUE(std::filesystem::exists(trabajo_ / "DIASHORAST.DBF"));
  }
  solucionVacia();
  // A snapshot of every file under the test folder, contents included, to show that the failed
  // importar leaves all of it as it was.
  const auto antes = test::Contenido(dir_.path(), true);
  TMForm f(Arranque{});
  f.show();
  QString error;
  Guion guion({Caja(nullptr), ElegirArchivo(ruta("centro.xml")), En<TPlantillas>([](TPlantillas* d) {
                 d->ComboBoxPlantilla->setEditText("");
                 d->accept();
               }),
               Caja(&error)});
  Pulsar(f.BImportar, guion);
  // The template box is empty, so the run stops with this message before anything is written.
  EXPECT_TRUE(error.startsWith("No se ha elegido plantilla horaria")) << error.toStdString();
  EXPECT_EQ(f.Transformado, 0);
  EXPECT_TRUE(test::Contenido(dir_.path(), true) == antes);
}

// "Restaurar…" lists the sets with their date, direction and ITACA file,
// asks before it replaces anything ("&No" by default), and puts the chosen
// one back; cancelled or answered "&No", nothing changes.
TEST_F(ConDirectorio, RestaurarListaPreguntaYDevuelveLaCopia) {
  tablasDeZarvelon();
  {
    // A second run, with the other template: the first one's tables kept.
    TMForm f(Arranque{});
    // A second run, with template B, keeps the first run's tables as one copy, which Restaurar
    // then lists.
    Guion guion({ElegirArchivo(ruta("centro.xml")), En<TPlantillas>([](TPlantillas* d) {
                   d->ComboBoxPlantilla->setCurrentIndex(1);
                   d->accept();
                 }),
                 Caja(nullptr)});
    Pulsar(f.BExportar, guion);
    ASSERT_EQ(f.Transformado, 1);
  }
  // The tables now present, to show that cancelling or answering "&No" leaves them untouched.
  const auto tablas = test::Contenido(trabajo_);
  const auto copias = trabajo::ListarCopias(trabajo_);
  ASSERT_EQ(copias.size(), 1u);
  auto elegir = [](QStringList* lista) {
    // Records each entry of the list, then presses the restore button, which must be enabled
    // without choosing anything first.
    return En<TRestaurar>([lista](TRestaurar* d) {
      for (int i = 0; i < d->ListBoxCopias->count(); ++i) *lista << d->ListBoxCopias->item(i)->text();
      EXPECT_TRUE(d->BitBtnRestaurar->isEnabled());
      d->BitBtnRestaurar->click();
    });
  };
  QStringList lista;
  QString pregunta, porOmision;
  {
    TMForm f(Arranque{});
    f.show();
    {
      // First attempt, cancelled in the restore dialog itself.
      Guion guion({En<TRestaurar>([](TRestaurar* d) { d->BitBtnCancelar->click(); })});
      Pulsar(f.BRestaurar, guion);
    }
    Guion no({elegir(&lista), [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr);
                pregunta = box->text();
                porOmision = box->defaultButton() ? box->defaultButton()->text() : QString();
                // Presses the default button, which must be "&No".
                box->defaultButton()->click();
              }});
    Pulsar(f.BRestaurar, no);
    EXPECT_EQ(f.Transformado, 0);
  }
  EXPECT_EQ(test::Contenido(trabajo_), tablas);
  ASSERT_EQ(lista.size(), 1);
  // The entry starts with the copy's number and a blank, holds its date, and ends with the
  // direction and the ITACA file name.
  EXPECT_TRUE(lista[0].startsWith(QString::number(copias[0].numero) + " ")) << lista[0].toStdString();
  EXPECT_TRUE(lista[0].contains(QString::fromStdString(copias[0].fecha))) << lista[0].toStdString();
  EXPECT_TRUE(lista[0].endsWith("antes de exportar centro.xml")) << lista[0].toStdString();
  EXPECT_TRUE(pregunta.contains("PROFT.DBF")) << pregunta.toStdString();
  EXPECT_EQ(porOmision, "&No");

  TMForm f(Arranque{});
  f.show();
  QString hecho;
  lista.clear();
  // Third attempt, answered "&Si": the copy is put back and a last box says which one.
  Guion guion({elegir(&lista), Caja(nullptr, "&Si"), Caja(&hecho)});
  Pulsar(f.BRestaurar, guion);
  EXPECT_TRUE(hecho.startsWith("Restaurada la copia " + QString::fromStdString(copias[0].nombre)))
      << hecho.toStdString();
  EXPECT_NE(test::Contenido(trabajo_), tablas);
  // Restoring keeps what it replaced as a new copy, so two are listed now.
  EXPECT_EQ(trabajo::ListarCopias(trabajo_).size(), 2u);  // what it replaced, kept in turn
  // A restore counts as a change for the flag.
  EXPECT_EQ(f.Transformado, 1);
}

// ---------------------------------------------------------------------------
// The keyboard.

// The widgets Tab reaches from `desde`, in order, until it comes back.
QStringList OrdenTab(QWidget* desde) {
  QStringList orden;
  QWidget* w = desde;
  // Follows nextInFocusChain, which is a ring, until it comes back to desde. Only widgets that
  // take Tab focus and are visible and enabled are named, so the window must be shown first.
  do {
    // An editable combo box is reached once: its line edit is its focus proxy.
    const bool deUnCombo = qobject_cast<QComboBox*>(w->parentWidget()) != nullptr;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !deUnCombo) orden << w->objectName();
    w = w->nextInFocusChain();
  } while (w != desde);
  return orden;
}

TEST(Teclado, ElTabuladorRecorreUnPanelElOtroYLaFranja) {
  App();
  TMForm f(Arranque{});
  f.show();
  // The left panel's language box and button come first, then the right panel's button, then the
  // bottom strip.
  EXPECT_EQ(OrdenTab(f.ComboBoxValCast),
            QStringList({"ComboBoxValCast", "BExportar", "BImportar", "Button1", "BClose", "BRestaurar"}));
}

TEST_F(ConDirectorio, IntroPulsaElBotonQueTieneElFoco) {
  // Main window: Enter on "Aceptar" starts the run (its file dialog opens),
  // Enter on "&Salir" closes the window.
  {
    TMForm f(Arranque{});
    f.show();
    QString aviso;
    Guion guion({CancelarArchivo(), Caja(&aviso)});
    // Return on the focused button clicks it. Tecla returns only once the file dialog and the
    // warning it led to have been answered.
    Tecla(f.BExportar, Qt::Key_Return);
    EXPECT_TRUE(guion.terminado());
    EXPECT_EQ(aviso, "No existe archivo");
    // Enter on the keypad acts as Return and closes the window.
    Tecla(f.BClose, Qt::Key_Enter);
    EXPECT_FALSE(f.isVisible());
  }
  // Both dialogs: Enter on "Continuar" closes them with what they show.
  const xml::Document doc = xml::Document::parse(kDosPlantillas, "prueba");
  const CatalogoPlantillas cat(doc);
  TPlantillas p(nullptr, TPlantillas::kTagExportar, cat, Mostrar(kValencia));
  p.show();
  // Return on Continuar accepts the dialog with the first template, as shown.
  Tecla(p.BitBtnContinuar, Qt::Key_Return);
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(p.result(), QDialog::Accepted);
  EXPECT_EQ(p.Plantilla, "A");
  TCurExp c(nullptr, "2012");
  c.show();
  Tecla(c.BitBtnContinuar, Qt::Key_Return);
  EXPECT_FALSE(c.isVisible());
  EXPECT_EQ(c.CursoDestino, "2012");
  // A question: Enter on the focused "&No" answers No.
  Guion guion({[](QWidget* w) {
    auto* b = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(b, nullptr);
    for (QAbstractButton* x : b->buttons())
      if (x->text() == "&No") Tecla(x, Qt::Key_Return);
  }});
  // The key goes to the "&No" button itself, so the answer is No although Enter on the box would
  // press the default "&Si".
  PreguntasCaja preguntas(nullptr);
  EXPECT_EQ(preguntas.Confirmar("\xC2\xBFSeguro?"), Respuesta::No);
}

TEST(Teclado, LaCajaFinalSeCierraConIntroEscapeYSuBotonDeCierre) {
  App();
  struct Caso {
    const char* nombre;
    std::function<void(QMessageBox*)> cerrar;
    int informes;  // times the report was asked for
  };
  const Caso casos[] = {
      {"Intro", [](QMessageBox* b) { Tecla(b->focusWidget() ? b->focusWidget() : b, Qt::Key_Return); }, 0},
      {"Escape", [](QMessageBox* b) { Tecla(b, Qt::Key_Escape); }, 0},
      {"cierre", [](QMessageBox* b) { b->close(); }, 0},
      {"Intro sobre Ver informe, luego Escape",
       [](QMessageBox* b) { Tecla(b->findChild<QPushButton*>("VerInforme"), Qt::Key_Return); }, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    QString donde;
    // The first step records the informative text and closes the box as the case says. After the
    // report button, the box is shown again and a second step closes it with Escape.
    std::vector<Guion::Paso> pasos{[&](QWidget* w) {
      auto* b = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(b, nullptr);
      donde = b->informativeText();
      c.cerrar(b);
    }};
    if (c.informes) pasos.push_back([](QWidget* w) { Tecla(w, Qt::Key_Escape); });
    Guion guion(pasos);
    int informes = 0;
    // The last argument runs each time the report is asked for; with its empty return no other box
    // appears.
    MostrarFinalizado(nullptr, "Proceso finalizado", "Las tablas est\xC3\xA1n en /z", "resumen", [&] {
      ++informes;
      return QString();
    });
    EXPECT_TRUE(guion.terminado());
    EXPECT_TRUE(guion.sobrantes().isEmpty()) << guion.sobrantes().join(" | ").toStdString();
    EXPECT_EQ(informes, c.informes);
    EXPECT_EQ(donde, U("Las tablas est\xC3\xA1n en /z"));
  }
}

// A box with a short message is still wide enough for its caption.
TEST(Mensajes, UnaCajaCortaNoCortaSuTitulo) {
  App();
  int ancho = 0, titulo = 0;
  Guion guion({[&](QWidget* w) {
    ancho = w->width();
    titulo = w->fontMetrics().horizontalAdvance(w->windowTitle());
    static_cast<QDialog*>(w)->accept();
  }});
  MostrarMensaje(nullptr, "Ok");
  EXPECT_TRUE(guion.terminado());
  // Even for a two-letter message the box is at least 100 pixels wider than the text of its title.
  EXPECT_GE(ancho, titulo + 100);
}

// The windows at start finish what a killed run left, and set aside a
// journal planted in a shared working folder without doing what it says,
// saying so in a box.
TEST_F(ConDirectorio, AlEmpezarUnDiarioQueNoEsDeFiarSeApartaYSeDice) {
  // A file outside the working folder, named by the journal's line; its contents must survive.
  const std::filesystem::path fuera = dir_ / "fuera.txt";
  test::Escribir(fuera, "de otro");
  std::filesystem::create_directories(trabajo_ / ".transzarvelonitaca");
  // A journal in the working folder that asks to delete that outside file.
  test::Escribir(trabajo_ / ".transzarvelonitaca" / "diario",
                 "TransZarvelonItaca diario 2\nborrar\ttablas\t" + test::Utf8(fuera) + "\nfin\n");
  QString texto;
  Guion guion({[&](QWidget* w) {
    texto = static_cast<QMessageBox*>(w)->text();
    static_cast<QDialog*>(w)->accept();
  }});
  // Finds the journal, does not carry it out, moves it aside and says so in a box.
  RecuperarAlEmpezar(nullptr);
  EXPECT_TRUE(guion.terminado());
  EXPECT_TRUE(texto.contains(QStringLiteral("no es de fiar"))) << texto.toStdString();
  EXPECT_EQ(test::Leer(fuera), "de otro");
  EXPECT_FALSE(std::filesystem::exists(trabajo_ / ".transzarvelonitaca" / "diario"));
  // Once set aside, the next start has nothing to say.
  Guion nada({});
  // The journal is gone, so this second call shows nothing; any box it did open would land in
  // sobrantes.
  RecuperarAlEmpezar(nullptr);
  EXPECT_TRUE(nada.sobrantes().isEmpty());
}

// ---------------------------------------------------------------------------
// The working folder in sight.

TEST_F(ConDirectorio, LaFranjaMuestraElDirectorioDeTrabajo) {
  {
    TMForm f(Arranque{});
    // The strip shows the working folder as soon as the window is made, in native separators.
    EXPECT_EQ(f.LabelDirectorio->text(), "Carpeta de trabajo: " + QDir::toNativeSeparators(Ruta(trabajo_)));
    EXPECT_EQ(f.LabelDirectorio->parentWidget(), f.Draw3D1);
  }
  // Long: one line, cut in the middle, the whole path in its tooltip.
  const std::filesystem::path largo = dir_ / std::string(150, 'x') / "ZTEMP";
  // ZTEMP points at a folder that does not exist, with a 150-character component, so the path
  // cannot fit the label.
  qputenv("ZTEMP", QByteArray::fromStdString(largo.string()));
  TMForm f(Arranque{});
  const QString texto = f.LabelDirectorio->text();
  EXPECT_TRUE(texto.startsWith("Carpeta de trabajo: ")) << texto.toStdString();
  EXPECT_TRUE(texto.contains(QChar(0x2026))) << texto.toStdString();
  // A missing folder is marked at the end of the text, and the label turns bold.
  EXPECT_TRUE(texto.endsWith("/ZTEMP (no existe)")) << texto.toStdString();
  EXPECT_LE(f.LabelDirectorio->fontMetrics().horizontalAdvance(texto), f.LabelDirectorio->width());
  EXPECT_EQ(f.LabelDirectorio->toolTip(), QDir::toNativeSeparators(Ruta(largo)));
  EXPECT_TRUE(f.LabelDirectorio->font().bold());
  // Made while the window is open: plain again, at the same width.
  const int ancho = f.LabelDirectorio->width();
  std::filesystem::create_directories(largo);
  // A script with no steps, so a box opened by the check would be closed and noted rather than
  // block the test.
  Guion guion({});
  // Checks the folder again on demand. Now that it exists, the mark and the bold go, and the label
  // keeps its width.
  f.ComprobarDirectorioTrabajo();
  EXPECT_FALSE(f.LabelDirectorio->text().endsWith("(no existe)"));
  EXPECT_FALSE(f.LabelDirectorio->font().bold());
  EXPECT_EQ(f.LabelDirectorio->width(), ancho);
  EXPECT_TRUE(f.LabelDirectorio->text().contains(QChar(0x2026)));
}

TEST_F(ConDirectorio, SinDirectorioDeTrabajoSePreguntaAntesDeNingunDialogoYSePuedeCrear) {
  std::filesystem::remove_all(trabajo_);
  TMForm f(Arranque{});
  f.show();
  EXPECT_TRUE(f.LabelDirectorio->text().endsWith("(no existe)"));
  QString pregunta, aviso;
  // The windows come in this order: the question about creating the folder, answered "&Si", then
  // the file dialog, cancelled, then the warning.
  Guion guion({Caja(&pregunta, "&Si"), CancelarArchivo(), Caja(&aviso)});
  Pulsar(f.BExportar, guion);
  EXPECT_TRUE(pregunta.startsWith("No existe el directorio de trabajo " + QDir::toNativeSeparators(Ruta(trabajo_))))
      << pregunta.toStdString();
  EXPECT_TRUE(std::filesystem::is_directory(trabajo_));
  // Once the folder is created, the strip drops its "(no existe)" mark.
  EXPECT_EQ(f.LabelDirectorio->text(), "Carpeta de trabajo: " + QDir::toNativeSeparators(Ruta(trabajo_)));
  EXPECT_EQ(aviso, "No existe archivo");
}

// The missing-file message keeps its text; the line below says what was
// looked for, and where.
TEST_F(ConDirectorio, ElArchivoQueFaltaSeNombraDebajoDelMensaje) {
  struct Caso {
    const char* nombre;
    bool importar;
    bool conSolucion;
    std::function<Guion::Paso()> archivo;
    QString detalle;
  };
  const QString xml = QDir::toNativeSeparators(ruta("centro.xml"));
  const QString otro = QDir::toNativeSeparators(ruta("otro.xml"));
  const QString soluc = QDir::toNativeSeparators(Ruta(trabajo_ / "SOLUC.DBF"));
  const Caso casos[] = {
      {"exportar, cancelado", false, false, [] { return CancelarArchivo(); },
       U("No se ha elegido ning\xC3\xBAn archivo XML.")},
      {"exportar, no existe", false, false, [this] { return ElegirArchivo(ruta("otro.xml")); },
       "No se encuentra el archivo XML " + otro},
      {"importar, sin el XML", true, true, [this] { return ElegirArchivo(ruta("otro.xml")); },
       "No se encuentra el archivo XML " + otro},
      // Missed before anything is asked.
      {"importar, sin SOLUC", true, false, nullptr, U("No se encuentra la soluci\xC3\xB3n de Zarvelon ") + soluc},
  };
  (void)xml;
  tablasDeZarvelon();
  // The box keeps its short text, while its informative text names what was missing, with the full
  // path in native separators.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::filesystem::remove(trabajo_ / "SOLUC.DBF");
    if (c.conSolucion) solucionVacia();
    TMForm f(Arranque{});
    f.show();
    QString texto, detalle;
    std::vector<Guion::Paso> pasos;
    if (c.archivo) {
      if (c.importar) pasos.push_back(Caja(nullptr));
      pasos.push_back(c.archivo());
    }
    pasos.push_back([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      texto = box->text();
      detalle = box->informativeText();
      // Never narrower than its caption.
      EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()) + 100);
      box->accept();
    });
    Guion guion(pasos);
    Pulsar(c.importar ? f.BImportar : f.BExportar, guion);
    EXPECT_EQ(texto, c.importar ? U("No existe archivo XML o Soluci\xC3\xB3n.") : U("No existe archivo"));
    EXPECT_EQ(detalle, c.detalle);
  }
}

// The final box says where the tables went and, from the second run on,
// where the ones before them are kept; without a browser, "Ver informe" says
// where the page is.
TEST_F(ConDirectorio, LaCajaFinalDiceDondeQuedaTodo) {
  const QString trabajo = QDir::toNativeSeparators(Ruta(trabajo_));
  // Two runs in a row; only the second has earlier tables to mention.
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    TMForm f(Arranque{});
    f.show();
    QString donde, error, donde2;
    std::vector<Guion::Paso> pasos{ElegirArchivo(ruta("centro.xml")),
                                   En<TPlantillas>([](TPlantillas* d) { d->accept(); })};
    if (vez == 1) {
      pasos.push_back([&](QWidget* w) {
        auto* b = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(b, nullptr);
        donde = b->informativeText();
        b->button(QMessageBox::Ok)->click();
      });
    } else {
      // No program on the path to open the page with.
      pasos.push_back([&](QWidget* w) {
        auto* b = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(b, nullptr);
        donde = b->informativeText();
        b->findChild<QPushButton*>("VerInforme")->click();
      });
      pasos.push_back(Caja(&error));
      pasos.push_back([&](QWidget* w) {
        auto* b = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(b, nullptr);
        donde2 = b->informativeText();
        b->button(QMessageBox::Ok)->click();
      });
    }
    const QByteArray path = qgetenv("PATH");
    // The second run's PATH holds only a folder that does not exist, so no program for opening the
    // page can be found.
    if (vez == 2) qputenv("PATH", QByteArray::fromStdString((dir_ / "vacio").string()));
    Guion guion(pasos);
    Pulsar(f.BExportar, guion);
    // Restored as soon as the run is over.
    qputenv("PATH", path);
    EXPECT_TRUE(donde.startsWith(U("Las tablas est\xC3\xA1n en ") + trabajo)) << donde.toStdString();
    EXPECT_EQ(donde.contains("Las tablas anteriores se guardan en " + trabajo), vez == 2) << donde.toStdString();
    if (vez == 2) {
      EXPECT_TRUE(error.startsWith("No se puede abrir el navegador. El informe est")) << error.toStdString();
      // The page's path is taken after the message's last blank, so this holds only while the test
      // folder's path has no blanks.
      const QString pagina = error.mid(error.lastIndexOf(' ') + 1);
      EXPECT_TRUE(QFile::exists(pagina)) << pagina.toStdString();
      EXPECT_TRUE(donde2.endsWith(U("El informe est\xC3\xA1 en ") + pagina)) << donde2.toStdString();
      // Removes the page written for the report.
      QFile::remove(pagina);
    }
  }
}

// A program to open the page that is there but fails (no browser behind it):
// told once it has ended, with the page's place, over the final box.
TEST_F(ConDirectorio, VerInformeConUnAbridorQueFallaDiceDondeEstaLaPagina) {
#ifdef _WIN32
  GTEST_SKIP() << "the page is opened by its association on Windows";
#else
  // bin holds a shell script named xdg-open and becomes the whole PATH during the run.
  const std::filesystem::path bin = dir_ / "bin";
  std::filesystem::create_directories(bin);
  // It fails once the final box is up again (the test says so by making
  // "listo"), however slow the machine is.
  const std::filesystem::path listo = dir_ / "listo";
  // The script checks for "listo" every 0.05 s, at most 400 times (about 20 s), then exits with 3.
  // So it fails only once the final box is up again.
  test::Escribir(bin / "xdg-open", "#!/bin/sh\ni=0\nwhile [ ! -e '" + listo.string() +
                                       "' ] && [ $i -lt 400 ]; do /bin/sleep 0.05; i=$((i+1)); done\nexit 3\n");
  // Makes the script executable. Replacing is the default option, so the owner gets every bit and
  // the group and others get none.
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  TMForm f(Arranque{});
  f.show();
  // A QPointer, so the last step finds null if the final box has been deleted.
  QPointer<QMessageBox> final;
  QString error;
  Guion guion({ElegirArchivo(ruta("centro.xml")), En<TPlantillas>([](TPlantillas* d) { d->accept(); }),
               [](QWidget* w) { w->findChild<QPushButton*>("VerInforme")->click(); },
               [&](QWidget* w) {  // shown again, left open
                 final = qobject_cast<QMessageBox*>(w);
                 test::Escribir(listo, "");
               },
               [&](QWidget* w) {
                 auto* b = qobject_cast<QMessageBox*>(w);
                 ASSERT_NE(b, nullptr);
                 error = b->text();
                 // Both closed at once: the final box, left for later, would
                 // be active again for a moment and seen as a window too many.
                 b->button(QMessageBox::Ok)->click();
                 // Skipped when the final box has already gone.
                 if (final) final->button(QMessageBox::Ok)->click();
               }});
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin.string()));
  Pulsar(f.BExportar, guion);
  qputenv("PATH", path);
  EXPECT_TRUE(error.startsWith("No se puede abrir el navegador. El informe est")) << error.toStdString();
  const QString pagina = error.mid(error.lastIndexOf(' ') + 1);
  // The report page is a .html file that exists.
  EXPECT_TRUE(pagina.endsWith(".html") && QFile::exists(pagina)) << pagina.toStdString();
  QFile::remove(pagina);
#endif
}

}  // namespace
}  // namespace zi::gui

#else  // no Qt for this test target

#include <gtest/gtest.h>

// Without Qt this target still registers one test, reported as skipped.
TEST(Ventanas, SinQt) { GTEST_SKIP() << "this test target is built without Qt and the windows"; }

#endif
