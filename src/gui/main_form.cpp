#include "main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QPointer>
#include <QWindow>
#include <optional>
#include <string>
#include <cstdlib>
#include <system_error>

#include "anfitrion.h"
#include "ayuda.h"
#include "estilo.h"
#include "exportar/exportar_run.h"
#include "glifos.h"
#include "gradient_panel.h"
#include "importar/importar_run.h"
#include "informe/informe.h"
#include "mensajes.h"
#include "plantillas/plantillas.h"
#include "plantihoras.h"
#include "curso_export.h"
#include "flujo/flujo.h"
#include "restaurar.h"
#include "run/comprobacion.h"
#include "run/errores.h"
#include "tables/working_tables.h"
#include "texto_qt.h"

namespace zi::gui {

namespace {

// importar with the template dialog closed on an empty code box.
constexpr const char* kSinPlantilla =
    "No se ha elegido plantilla horaria: sin ella el horario no tiene periodos en los que escribirse. "
    "No se ha cambiado nada.";

constexpr int kAncho = 632, kAlto = 266;
constexpr int kAltoPaneles = 168;  // the panels end where the bottom strip begins

QPushButton* Boton(QWidget* parent, const char* nombre, const QIcon& icono, const QString& texto, int x, int y,
                   int ancho = 75, int alto = 25) {
  auto* b = new QPushButton(icono, texto, parent);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setGeometry(x, y, ancho, alto);
  return b;
}

GradientPanel* Degradado(QWidget* parent, const char* nombre, unsigned inicio, unsigned medio, unsigned fin,
                     QRect geometria) {
  auto* p = new GradientPanel(parent);
  p->setObjectName(QString::fromLatin1(nombre));
  p->setColores(GradientPanel::DesdeBgr(inicio), GradientPanel::DesdeBgr(medio), GradientPanel::DesdeBgr(fin));
  p->setGeometry(geometria);
  return p;
}

constexpr unsigned kBlanco = 0xFFFFFF;

}  // namespace

TMForm::TMForm(const Arranque& arranque, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      rutaIni_(RutaIniAnfitrion()) {
  setObjectName("MForm");
  setWindowTitle(QStringLiteral("Exportar e importar datos entre Zarvelon e ITACA"));
  setFont(FuenteFormulario());
  setFixedSize(kAncho, kAlto);
  setContextoAyuda(this, kContextoVentana);

  Draw3D1 = Degradado(this, "Draw3D1", 16698818, 16708303, 15128780, QRect(0, 168, 633, 97));
  setContextoAyuda(Draw3D1, kContextoPaneles);
  Draw3D2 = Degradado(this, "Draw3D2", 8246265, kBlanco, 14544639, QRect(0, 0, 315, 169));
  setContextoAyuda(Draw3D2, kContextoPaneles);
  BExportar = Boton(Draw3D2, "BExportar", GlifoAceptar(), QStringLiteral("Aceptar"), 88, 120, 89, 25);
  setContextoAyuda(BExportar, kContextoPaneles);
  BClose = Boton(Draw3D1, "BClose", GlifoSalir(), QStringLiteral("&Salir"), 256, 32);
  setContextoAyuda(BClose, kContextoPaneles);
  BRestaurar = Boton(Draw3D1, "BRestaurar", QIcon(), QStringLiteral("&Restaurar\u2026"), 464, 40, 97, 25);
  BRestaurar->setToolTip(QStringLiteral("Devolver a su sitio lo que reemplaz\u00F3 una conversi\u00F3n"));
  setContextoAyuda(BRestaurar, kContextoRestaurar);
  Label3 = Etiqueta(Draw3D2, "Label3", QStringLiteral("Transformar datos desde ITACA hacia Zarvelon "), 24, 24, 265, 57);
  Label3->setFont(FuenteArial(12, true));
  Draw3D3 = Degradado(this, "Draw3D3", 8246265, kBlanco, 14544639, QRect(316, 0, 317, 169));
  Label4 = Etiqueta(Draw3D3, "Label4", QStringLiteral("Transformar datos desde Zarvelon hacia ITACA"), 24, 24, 265, 57);
  Label4->setFont(FuenteArial(12, true));
  BImportar = Boton(Draw3D3, "BImportar", GlifoAceptar(), QStringLiteral("Aceptar"), 96, 120, 89, 25);
  setContextoAyuda(BImportar, kContextoPaneles);

  OpenDialogXML = new QFileDialog(this, QStringLiteral("Archivo XML"), QString(), QStringLiteral("*.xml"));
  OpenDialogXML->setObjectName("OpenDialogXML");
  OpenDialogXML->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialogXML->setFileMode(QFileDialog::AnyFile);
  OpenDialogXML->setDefaultSuffix(QStringLiteral("xml"));

  Label1 = Etiqueta(Draw3D1, "Label1", QStringLiteral("TransZarvelonITACA para ZX30 V-1.0"), 8, 72);
  Colorear(Label1, kRojo, true);
  Button1 = Boton(Draw3D1, "Button1", QIcon(), QStringLiteral("F1 Ayuda"), 48, 40);
  setContextoAyuda(Button1, kContextoVentana);
  Label9 = Etiqueta(Draw3D2, "Label9", QStringLiteral("Recoger Textos en:"), 6, 73);
  Colorear(Label9, kRojo, true);
  ComboBoxValCast = Combo(Draw3D2, "ComboBoxValCast", 168, 68, 133);
  ComboBoxValCast->addItems({Mostrar(kValencia), Mostrar(kCastellano)});
  ComboBoxValCast->setCurrentText(Mostrar(kValencia));
  setContextoAyuda(ComboBoxValCast, kContextoVentana);
  ListBoxPlanti = new QListWidget(Draw3D1);
  ListBoxPlanti->setObjectName("ListBoxPlanti");
  ListBoxPlanti->setGeometry(576, 4, 49, 29);
  ListBoxPlanti->hide();
  LabelDirectorio = Etiqueta(Draw3D1, "LabelDirectorio", QString(), 8, 8, 616, 16);
  LabelDirectorio->setWordWrap(false);
  MostrarDirectorio();

  // Tab: the left panel, the right one, then the strip.
  setTabOrder(ComboBoxValCast, BExportar);
  setTabOrder(BExportar, BImportar);
  setTabOrder(BImportar, Button1);
  setTabOrder(Button1, BClose);
  setTabOrder(BClose, BRestaurar);
  for (QPushButton* b : {BExportar, BImportar, Button1, BClose, BRestaurar}) b->installEventFilter(this);

  connect(BExportar, &QPushButton::clicked, this, &TMForm::BExportarClick);
  connect(BImportar, &QPushButton::clicked, this, &TMForm::BImportarClick);
  connect(BClose, &QPushButton::clicked, this, &QWidget::close);
  connect(Button1, &QPushButton::clicked, this, &TMForm::Button1Click);
  connect(BRestaurar, &QPushButton::clicked, this, &TMForm::BRestaurarClick);
  InstalarTeclaAyuda(this);
  setSelectorIdioma(ComboBoxValCast);

  FormCreate(arranque);
}

TMForm::~TMForm() {
  // The host's window must not take ours down with it.
  if (anfitrion_) {
    setAnfitrion(nullptr, nullptr);
    if (QWindow* w = windowHandle(); w && w->parent() == anfitrion_) w->setParent(nullptr);
    delete anfitrion_;
  }
  if (!OpenDialogXML->parent()) delete OpenDialogXML;
}

void TMForm::FormCreate(const Arranque& arranque) {
  Transformado = 0;
  if (!arranque.alojado) {
    move(194, 167);
    return;
  }
  NumParams = 2;
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  Acoplar(arranque.ventanaAnfitrion);
  move(0, 0);
  const QRect arriba(0, 0, kAncho, kAltoPaneles);
  if (arranque.panel == Panel::Importar) {
    Draw3D2->hide();
    Draw3D3->setGeometry(arriba);
  } else if (arranque.panel == Panel::Exportar) {
    Draw3D3->hide();
    Draw3D2->setGeometry(arriba);
  }
}

void TMForm::Acoplar(quintptr ventana) {
  if (ventana == 0) return;
  anfitrion_ = QWindow::fromWinId(static_cast<WId>(ventana));
  if (!anfitrion_) return;  // a platform without foreign windows: shown by itself
  winId();                  // our own native window, to hang under the host's
  windowHandle()->setParent(anfitrion_);
  // No dialog can be owned by a window that is not top-level (see Dueno).
  setAnfitrion(anfitrion_, this);
  OpenDialogXML->setParent(nullptr, OpenDialogXML->windowFlags());
  auto* vigilante = new VigilanteAnfitrion(ventana, this);
  connect(vigilante, &VigilanteAnfitrion::Desaparecida, this, &TMForm::AnfitrionDesaparecido);
}

void TMForm::AnfitrionDesaparecido() {
  // With a dialog or a box up (a question in the middle of a run included),
  // its event loop cannot be left the ordinary way: the flag is written and
  // the program ends at once. A run is never under way here (it blocks the
  // window), and one stopped at a question has written nothing yet.
  if (QApplication::activeModalWidget()) {
    EscribirTransformado(rutaIni_, Transformado);
    std::_Exit(0);
  }
  close();
}

void TMForm::changeEvent(QEvent* e) {
  // The folder may have been made or removed while the window was elsewhere.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) MostrarDirectorio();
  QWidget::changeEvent(e);
}

bool TMForm::eventFilter(QObject* objeto, QEvent* e) {
  // Enter on a focused button presses it, as in any Windows program.
  if (e->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(e)->key();
    auto* boton = qobject_cast<QPushButton*>(objeto);
    if (boton && (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) && boton->isEnabled()) {
      boton->click();
      return true;
    }
  }
  return QWidget::eventFilter(objeto, e);
}

void TMForm::MostrarDirectorio() {
  const std::filesystem::path dir = tables::DirectorioTrabajo();
  std::error_code ec;
  const bool existe = std::filesystem::is_directory(dir, ec);
  const QString ruta = QDir::toNativeSeparators(Ruta(dir));
  const QString antes = QStringLiteral("Carpeta de trabajo: ");
  const QString despues = existe ? QString() : QStringLiteral(" (no existe)");
  // Red and bold while missing; the label keeps its place and width.
  QFont fuente = LabelDirectorio->font();
  fuente.setBold(!existe);
  LabelDirectorio->setFont(fuente);
  QPalette colores = LabelDirectorio->palette();
  colores.setColor(QPalette::WindowText, existe ? QColor(Qt::black) : kRojo);
  LabelDirectorio->setPalette(colores);
  const QFontMetrics fm(fuente);
  const int sitio = LabelDirectorio->width() - fm.horizontalAdvance(antes + despues);
  LabelDirectorio->setText(antes + fm.elidedText(ruta, Qt::ElideMiddle, sitio) + despues);
  LabelDirectorio->setToolTip(ruta);
}

bool TMForm::ComprobarDirectorioTrabajo() {
  namespace fs = std::filesystem;
  const fs::path dir = tables::DirectorioTrabajo();
  const QString ruta = QDir::toNativeSeparators(Ruta(dir));
  std::error_code ec;
  bool listo = fs::is_directory(dir, ec);
  if (!listo && fs::exists(dir, ec)) {
    MostrarError(this, QStringLiteral("El directorio de trabajo %1 no es una carpeta.").arg(ruta));
  } else if (!listo) {
#ifdef _WIN32
    MostrarMensaje(this, QString::fromStdString(SinDirectorio(ruta.toStdString())),
                   QStringLiteral("Zarvelon deja all\u00ED sus tablas: \u00E1bralas antes con Zarvelon."));
#else
    PreguntasCaja preguntas(this);
    const QString pregunta =
        QString::fromStdString(SinDirectorio(ruta.toStdString())) + QStringLiteral("\r\n\u00BFCrearlo ahora?");
    if (preguntas.Confirmar(pregunta.toStdString()) == Respuesta::Si) {
      fs::create_directories(dir, ec);
      if (ec)
        MostrarError(this, QStringLiteral("No se puede crear el directorio de trabajo %1: %2")
                               .arg(ruta, QString::fromStdString(io::razon(ec))));
      listo = !ec;
    }
#endif
  }
  MostrarDirectorio();
  return listo;
}

void TMForm::closeEvent(QCloseEvent* e) {
  // FormClose: the host reads the flag once the tool has gone.
  if (NumParams == 2 && !EscribirTransformado(rutaIni_, Transformado))
    MostrarError(this, QStringLiteral("No se puede escribir el resultado en %1.").arg(QDir::toNativeSeparators(rutaIni_)));
  e->accept();
  emit Cerrada();
}

void TMForm::Button1Click() { AbrirAyuda(this); }

void TMForm::ElegirArchivo() {
  if (!ArchivoXML.isEmpty()) OpenDialogXML->selectFile(ArchivoXML);
  Propietaria(OpenDialogXML);
  if (OpenDialogXML->exec() == QDialog::Accepted && !OpenDialogXML->selectedFiles().isEmpty())
    ArchivoXML = OpenDialogXML->selectedFiles().constFirst();
}

QStringList TMForm::LineasPlanti() const { return Lineas(ListBoxPlanti); }

void TMForm::setLineasPlanti(const QStringList& lineas) {
  ListBoxPlanti->clear();
  ListBoxPlanti->addItems(lineas);
}

void TMForm::FaltaArchivo(const char* mensaje, const QString& ruta, const std::optional<QString>& elegido) {
  // Below the tool's own text, the file that was looked for: the solution
  // when it is missed before the file is asked for.
  QString detalle;
  if (elegido && elegido->isEmpty())
    detalle = QStringLiteral("No se ha elegido ning\u00FAn archivo XML.");
  else if (elegido && !QFileInfo(*elegido).isFile())
    detalle = QStringLiteral("No se encuentra el archivo XML %1").arg(QDir::toNativeSeparators(*elegido));
  else
    detalle = QStringLiteral("No se encuentra la soluci\u00F3n de Zarvelon %1").arg(QDir::toNativeSeparators(ruta));
  MostrarMensaje(this, Mensaje(mensaje), detalle);
  if (NumParams == 2) {
    Transformado = -1;
    close();
  }
}

bool TMForm::Intentar(const std::function<void()>& parte, const std::filesystem::path& archivo) {
  try {
    EnLaFamilia(archivo, parte);
    return true;
  } catch (const Error& e) {
    MostrarError(this, Mensaje(e.what()));
  }
  return false;
}

namespace {

// Shows the report page in the browser. Where no program to open it is found,
// or the one found fails, the user is told where the page is.
void AbrirEnNavegador(QWidget* parent, const QString& pagina) {
  const QString aviso = QStringLiteral("No se puede abrir el navegador. El informe est\u00E1 en %1")
                            .arg(QDir::toNativeSeparators(pagina));
#if defined(_WIN32) || defined(__APPLE__)
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(pagina))) MostrarError(parent, aviso);
#else
  // xdg-open is what opens a page; started detached it could not tell
  // whether it found a browser, so it is watched until it ends.
  const QString abrir = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (abrir.isEmpty()) {
    MostrarError(parent, aviso);
    return;
  }
  auto* proceso = new QProcess(QCoreApplication::instance());
  proceso->setProgram(abrir);
  proceso->setArguments({QUrl::fromLocalFile(pagina).toString()});
  proceso->setProcessChannelMode(QProcess::ForwardedChannels);
  QPointer<QWidget> ventana(parent);
  QObject::connect(proceso, &QProcess::finished, proceso, [=](int codigo, QProcess::ExitStatus estado) {
    proceso->deleteLater();
    if (codigo != 0 || estado != QProcess::NormalExit) MostrarError(ventana, aviso);
  });
  QObject::connect(proceso, &QProcess::errorOccurred, proceso, [=](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    proceso->deleteLater();
    MostrarError(ventana, aviso);
  });
  // Still waiting when the program ends (xdg-open may stay until the browser
  // is closed): left to run, rather than killed with a warning.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, proceso, [proceso] {
    proceso->disconnect();
    proceso->setParent(nullptr);
  });
  proceso->start();
#endif
}

}  // namespace

void TMForm::Finalizado(const Informe& informe) {
  Transformado = 1;
  const QString resumen = QString::fromStdString(ResumenInforme(informe));
  const bool exportar = informe.sentido == Sentido::ItacaAZarvelon;
  QString donde = exportar ? QStringLiteral("Las tablas est\u00E1n en %1").arg(QString::fromStdString(informe.directorio))
                           : QStringLiteral("El resultado est\u00E1 en %1").arg(QString::fromStdString(informe.resultado));
  if (!informe.copia.empty())
    donde += (exportar ? QStringLiteral("\nLas tablas anteriores se guardan en %1")
                       : QStringLiteral("\nEl resultado y DIASHORAST.DBF anteriores se guardan en %1"))
                 .arg(QString::fromStdString(informe.copia));
  MostrarFinalizado(this, Mensaje(kProcesoFinalizado), donde, resumen, [this, &informe]() -> QString {
    // The whole report, written where temporary files go and shown in the
    // browser; the user can keep it from there. The name is the moment and
    // the process, so that two reports of the same second (two windows, say)
    // never overwrite each other.
    const QString nombre = QStringLiteral("TransZarvelonItaca-informe-%1-%2.html")
                               .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                               .arg(QCoreApplication::applicationPid());
    const QString ruta = QDir(QDir::tempPath()).filePath(nombre);
    if (!Intentar([&] { GuardarInforme(informe, Ruta(ruta)); }, Ruta(ruta))) return {};
    AbrirEnNavegador(this, ruta);
    return ruta;
  });
  BExportar->setEnabled(false);
  BImportar->setEnabled(false);
  if (NumParams == 2) close();
}

// The window's side of the flow of a run: its dialogs and boxes.
class TMForm::Dialogos : public flujo::Interfaz, public flujo::InterfazRestaurar {
 public:
  explicit Dialogos(TMForm& f) : f_(f), preguntas_(&f) {}

  Respuesta preguntar(Pregunta pregunta) override { return preguntas_.preguntar(pregunta); }
  Respuesta continuarVacio(const std::string& causas) override {
    return preguntas_.Confirmar(causas + "\n\n¿Continuar de todos modos?", Respuesta::No);
  }
  bool FaltaDirectorio(const std::filesystem::path&) override { return f_.ComprobarDirectorioTrabajo(); }
  void Recuperado(const std::vector<std::string>& frases) override {
    std::string texto;
    for (const auto& s : frases) texto += (texto.empty() ? "" : "\r\n") + s;
    if (!texto.empty()) MostrarMensaje(&f_, Mensaje(texto));
  }
  void Avisar(const std::string& texto) override { MostrarMensaje(&f_, Mensaje(texto)); }
  std::filesystem::path ElegirArchivo() override {
    f_.ElegirArchivo();
    elegido_ = f_.ArchivoXML;
    return Ruta(f_.ArchivoXML);
  }
  std::optional<flujo::Plantilla> ElegirPlantilla(flujo::Direccion d, const CatalogoPlantillas& catalogo,
                                                  const std::string& propuesta, const std::string& idioma) override {
    const bool exportar = d == flujo::Direccion::Exportar;
    // Without templates in the file exportar keeps the window's.
    if (exportar && catalogo.vacio()) return std::nullopt;
    if (exportar) f_.PlantillaSel.clear();
    TPlantillas dlg(Dueno(&f_), exportar ? TPlantillas::kTagExportar : TPlantillas::kTagImportar, catalogo,
                    Mostrar(idioma));
    if (!exportar) dlg.Proponer(Mostrar(propuesta));
    Propietaria(&dlg);
    dlg.exec();
    if (!exportar && dlg.Plantilla.isEmpty()) return std::nullopt;
    // importar writes the day names in the main window's language, not the dialog's.
    return flujo::Plantilla{dlg.Eleccion(), exportar ? Cp1252(dlg.Idioma()) : idioma};
  }
  std::string ElegirCurso(const std::string& propuesto) override {
    TCurExp dlg(Dueno(&f_), Mostrar(propuesto));
    Propietaria(&dlg);
    dlg.exec();
    f_.CursoDestino = dlg.CursoDestino;
    return Cp1252(dlg.CursoDestino);
  }
  void Trabajando(bool siONo) override {
    if (!siONo) {
      espera_.reset();
      return;
    }
    // The run blocks the window: it is drawn now as the dialogs left it (the
    // language chosen among them included), not only once the run has ended.
    f_.repaint();
    espera_.emplace();
  }
  void FaltaArchivo(const std::string& mensaje, const std::string& ruta) override {
    f_.FaltaArchivo(mensaje.c_str(), QString::fromStdString(ruta), elegido_);
  }
  // The user has just answered not to go on: nothing more to say.
  void Rechazado(const ResultadoVacio&, const Comprobacion&) override {}
  void Error(const zi::Error& e) override { MostrarError(&f_, Mensaje(e.what())); }

  std::optional<std::size_t> ElegirCopia(const std::vector<trabajo::CopiaGuardada>& copias) override {
    TRestaurar dlg(Dueno(&f_), copias,
                   QDir::toNativeSeparators(Ruta(trabajo::CarpetaCopias(tables::DirectorioTrabajo()))));
    Propietaria(&dlg);
    dlg.exec();
    return dlg.Elegida();
  }
  Respuesta Confirmar(const std::string& texto) override { return preguntas_.Confirmar(texto, Respuesta::No); }

 private:
  TMForm& f_;
  PreguntasCaja preguntas_;
  std::optional<CursorEspera> espera_;
  std::optional<QString> elegido_;  // the file chosen in this run, once the dialog has been shown
};

flujo::Opciones TMForm::OpcionesDelFlujo() const {
  flujo::Opciones o;
  o.trabajo = tables::DirectorioTrabajo();
  o.idioma = Cp1252(ComboBoxValCast->currentText());
  o.anterior = {Cp1252(PlantillaSel), Cp1252(TurnoSel), Cp1252(LineasPlanti())};
  return o;
}

void TMForm::TomarPlantilla(const flujo::Plantilla& p, bool conIdioma) {
  PlantillaSel = Mostrar(p.eleccion.plantilla);
  TurnoSel = Mostrar(p.eleccion.turno);
  QStringList lineas;
  for (const auto& l : p.eleccion.periodos) lineas << Mostrar(l);
  setLineasPlanti(lineas);
  if (conIdioma) ComboBoxValCast->setCurrentText(Mostrar(p.idioma));
}

void TMForm::BExportarClick() {
  Dialogos dialogos(*this);
  const flujo::Fin fin = flujo::Exportar(dialogos, OpcionesDelFlujo());
  if (fin.plantilla) TomarPlantilla(*fin.plantilla, true);
  Terminar(fin);
}

void TMForm::BImportarClick() {
  Dialogos dialogos(*this);
  const flujo::Fin fin = flujo::Importar(dialogos, OpcionesDelFlujo());
  if (fin.plantilla) TomarPlantilla(*fin.plantilla, false);
  Terminar(fin);
}

void TMForm::Terminar(const flujo::Fin& fin) {
  MostrarDirectorio();
  if (fin.informe) Finalizado(*fin.informe);
}

void TMForm::BRestaurarClick() {
  Dialogos dialogos(*this);
  if (!ComprobarDirectorioTrabajo()) return;
  const auto hecho = flujo::Restaurar(dialogos, tables::DirectorioTrabajo());
  MostrarDirectorio();
  if (!hecho) return;
  // The tables are not those the host had: it reads them again.
  Transformado = 1;
  QString texto;
  for (const auto& l : flujo::TextoRestaurado(*hecho)) texto += (texto.isEmpty() ? "" : "\n") + QString::fromStdString(l);
  MostrarMensaje(this, texto);
}

}  // namespace zi::gui
