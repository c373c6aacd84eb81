// The help in the windows, run without a screen (QT_QPA_PLATFORM=offscreen
// unless the environment says otherwise): F1 and "F1 Ayuda" open the help
// window at the focused control's topic, in the main window's language, and
// the window's own controls work on the pages compiled into the program.
#if __has_include(<QApplication>)

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <functional>

#include "../src/gui/ayuda.h"
#include "../src/gui/curso_export.h"
#include "../src/gui/entorno.h"
#include "../src/gui/main_form.h"
#include "../src/gui/plantihoras.h"
#include "../src/gui/texto_qt.h"
#include "../src/gui/ventana_ayuda.h"
#include "plantillas/plantillas.h"
#include "xml/xml_document.h"

namespace zi::gui {
namespace {

QApplication* gApp = nullptr;

void App() {
  static int argc = 1;
  static char nombre[] = "gui_ayuda_test";
  static char* argv[] = {nombre, nullptr};
  if (gApp) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  gApp = new QApplication(argc, argv);
}

class EntornoQt : public ::testing::Environment {
 public:
  void TearDown() override {
    delete VentanaAyuda::Abierta();
    delete gApp;
    gApp = nullptr;
  }
};
[[maybe_unused]] ::testing::Environment* const kEntornoQt = ::testing::AddGlobalTestEnvironment(new EntornoQt);

// F1 pressed where the user's focus is; the key goes up to the window as it
// does from the keyboard.
void F1(QWidget* w) {
  w->setFocus();
  QKeyEvent pulsada(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QKeyEvent soltada(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(w, &pulsada);
  QApplication::sendEvent(w, &soltada);
}

const char* const kDocumento = R"(<?xml version="1.0" encoding="UTF-8"?>
<centro codigo="46000001" curso="2012">
  <plantillas_horario>
    <plantilla_horario codigo="A" descripcion_val="Horari A" descripcion_cas="Horario A" turno="Matinal"/>
  </plantillas_horario>
</centro>
)";

const QString kValenciaTexto = QString::fromUtf8("VALENCI\xC3\x81");

struct Idioma {
  QString texto;       // in the main window's language box
  const char* carpeta;
  const char* titulo;
  const char* inicio;  // the contents page's heading
};
const Idioma kIdiomas[] = {
    {kValenciaTexto, "va", "Ajuda de TransZarvelonItaca", "Ajuda de TransZarvelonItaca"},
    {"CASTELLANO", "es", "Ayuda de TransZarvelonItaca", "Ayuda de TransZarvelonItaca"},
};

// The help window as the user finds it: open, titled, at `pagina`, with the
// page's text loaded from the program's resources.
void EsperaAyuda(const Idioma& idioma, const char* pagina, const QString& encabezado = {}) {
  VentanaAyuda* v = VentanaAyuda::Abierta();
  ASSERT_NE(v, nullptr) << "no se ha abierto la ayuda";
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->windowTitle(), QString::fromUtf8(idioma.titulo));
  EXPECT_EQ(v->fuente(), QUrl(QStringLiteral("qrc:/ayuda/%1/%2").arg(idioma.carpeta, pagina)));
  const QString texto = v->Texto->document()->toPlainText();
  EXPECT_GT(texto.size(), 200) << "la p\xC3\xA1gina no se ha cargado";
  if (!encabezado.isEmpty()) {
    EXPECT_TRUE(texto.contains(encabezado)) << texto.left(200).toStdString();
  }
  v->close();
}

TEST(Ayuda, F1EnLaVentanaPrincipalAbreElTemaDelControlConElFoco) {
  App();
  TMForm f(Arranque{});
  f.show();
  struct Caso {
    const char* que;
    std::function<void(TMForm&)> hacer;
    const char* pagina;
  };
  const Caso casos[] = {
      {"F1 en el panel izquierdo", [](TMForm& f) { F1(f.BExportar); }, "ventana.html"},
      {"F1 en el panel derecho", [](TMForm& f) { F1(f.BImportar); }, "ventana.html"},
      {"F1 en la franja", [](TMForm& f) { F1(f.BClose); }, "ventana.html"},
      {"F1 en el idioma", [](TMForm& f) { F1(f.ComboBoxValCast); }, "inicio.html"},
      {"F1 en F1 Ayuda", [](TMForm& f) { F1(f.Button1); }, "inicio.html"},
      {"pulsar F1 Ayuda", [](TMForm& f) { f.Button1->click(); }, "inicio.html"},
  };
  for (const Idioma& idioma : kIdiomas) {
    f.ComboBoxValCast->setCurrentText(idioma.texto);
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(idioma.carpeta) + ": " + c.que);
      c.hacer(f);
      EsperaAyuda(idioma, c.pagina);
    }
  }
  // The contents page is the tool's own, in its language.
  f.ComboBoxValCast->setCurrentText("CASTELLANO");
  f.Button1->click();
  EsperaAyuda(kIdiomas[1], "inicio.html", kIdiomas[1].inicio);
}

TEST(Ayuda, F1EnLosDialogosAbreSuTemaEnElIdiomaDeLaVentanaPrincipal) {
  App();
  const xml::Document doc = xml::Document::parse(kDocumento, "prueba");
  const CatalogoPlantillas catalogo(doc);
  TMForm f(Arranque{});
  for (const Idioma& idioma : kIdiomas) {
    SCOPED_TRACE(idioma.carpeta);
    f.ComboBoxValCast->setCurrentText(idioma.texto);
    {
      TPlantillas d(&f, TPlantillas::kTagExportar, catalogo, idioma.texto);
      d.show();
      // The dialog's own language box chooses the texts of the run, not the help's.
      d.ComboBoxValCast->setCurrentText(idioma.texto == kValenciaTexto ? "CASTELLANO" : kValenciaTexto);
      F1(d.ComboBoxPlantilla);
      EsperaAyuda(idioma, "plantillas.html", "Plantillas Horarias");
      F1(d.BitBtnContinuar);
      EsperaAyuda(idioma, "plantillas.html");
    }
    {
      TCurExp d(&f, "2012");
      d.show();
      F1(d.ComboBoxCurso);
      EsperaAyuda(idioma, "curso.html", "Curso de destino");
    }
  }
}

TEST(Ayuda, SeUsaMientrasUnDialogoModalEsperaYSeQuedaCuandoAcaba) {
  App();
  TMForm f(Arranque{});
  bool visto = false;
  {
    TCurExp d(&f, "2012");
    QTimer::singleShot(0, &d, [&] {
      F1(d.ComboBoxCurso);
      VentanaAyuda* v = VentanaAyuda::Abierta();
      ASSERT_NE(v, nullptr);
      // It belongs to the dialog, so that the dialog's modality leaves it usable.
      EXPECT_EQ(v->parentWidget(), &d);
      EXPECT_TRUE(v->isVisible());
      EXPECT_TRUE(v->isWindow());
      visto = true;
      d.BitBtnContinuar->click();
    });
    d.exec();
    EXPECT_EQ(d.CursoDestino, "2012");
  }
  EXPECT_TRUE(visto);
  // The dialog gone, the help stays open by itself, still at its page.
  VentanaAyuda* v = VentanaAyuda::Abierta();
  ASSERT_NE(v, nullptr) << "la ayuda se ha ido con el di\xC3\xA1logo";
  EXPECT_EQ(v->parentWidget(), nullptr);
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->fuente().fileName(), "curso.html");
  f.Button1->click();
  EXPECT_EQ(VentanaAyuda::Abierta(), v);
  EXPECT_EQ(v->fuente().fileName(), "inicio.html");
  v->close();
}

TEST(Ayuda, ContenidoAtrasYBusquedaEnLaPagina) {
  App();
  VentanaAyuda* v = VentanaAyuda::Mostrar(IdiomaAyuda::Castellano, "curso.html");
  v->Texto->clearHistory();  // what the other tests left
  EXPECT_FALSE(v->Atras->isEnabled());
  v->Contenido->click();
  EXPECT_EQ(v->fuente(), QUrl("qrc:/ayuda/es/inicio.html"));
  ASSERT_TRUE(v->Atras->isEnabled());
  // A link of the contents, followed as a click on it would.
  v->Texto->setSource(QUrl("qrc:/ayuda/es/tablas.html"));
  EXPECT_TRUE(v->Texto->document()->toPlainText().contains(".transzarvelonitaca"));
  v->Atras->click();
  EXPECT_EQ(v->fuente(), QUrl("qrc:/ayuda/es/inicio.html"));
  v->Atras->click();
  EXPECT_EQ(v->fuente(), QUrl("qrc:/ayuda/es/curso.html"));
  EXPECT_TRUE(v->Adelante->isEnabled());

  v->Texto->setSource(QUrl("qrc:/ayuda/es/tablas.html"));
  // Found twice in a row: the second time past the first, then round again.
  ASSERT_TRUE(v->buscar("restaurar"));
  const int primera = v->Texto->textCursor().selectionStart();
  ASSERT_TRUE(v->buscar("restaurar"));
  EXPECT_GT(v->Texto->textCursor().selectionStart(), primera);
  for (int i = 0; i < 10 && v->Texto->textCursor().selectionStart() != primera; ++i) v->buscar("restaurar");
  EXPECT_EQ(v->Texto->textCursor().selectionStart(), primera) << "la b\xC3\xBAsqueda no vuelve al principio";
  EXPECT_TRUE(v->Nota->text().isEmpty());
  // Typed in the field and Enter, as a user would.
  v->Buscar->setText("xyzzy");
  emit v->Buscar->returnPressed();
  EXPECT_FALSE(v->Nota->text().isEmpty());
  EXPECT_TRUE(v->Nota->text().contains("xyzzy"));
  v->close();
}

}  // namespace
}  // namespace zi::gui

#else  // no Qt for this test target

#include <gtest/gtest.h>

TEST(Ayuda, SinQt) { GTEST_SKIP() << "this test target is built without Qt and the windows"; }

#endif
