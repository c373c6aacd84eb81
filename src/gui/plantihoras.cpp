/*
 * Builds the template dialog's controls at fixed positions, then fills them from the catalogue and
 * keeps the name, turn and period lines in step with the two combo boxes. The constructor lays out
 * the panel and calls FormActivate to apply the mode and the first choice. Only after that does it
 * connect both combos to ComboBoxPlantillaChange, which FormActivate has already called once.
 * Every way of closing goes through done, which calls FormClose to copy the code and turn into the
 * public fields first, so Eleccion gives what the dialog showed last.
 */
#include "plantihoras.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "ayuda.h"
#include "estilo.h"
#include "glifos.h"
#include "gradient_panel.h"
#include "texto_qt.h"

namespace zi::gui {

TPlantillas::TPlantillas(QWidget* owner, int tag, const CatalogoPlantillas& catalogo, const QString& idiomaPrincipal)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      tag_(tag),
      catalogo_(catalogo) {
  setObjectName("Plantillas");
  setWindowTitle(QStringLiteral("Plantillas Horarias"));
  setFont(FuenteFormulario());
  setFixedSize(378, 299);
  move(444, 334);
  setModal(true);
  setContextoAyuda(this, kContextoPlantillas);
  InstalarTeclaAyuda(this);

  Draw3D4 = new GradientPanel(this);
  Draw3D4->setObjectName("Draw3D4");
  Draw3D4->setColores(kAzulCielo, Qt::white, Qt::white);
  Draw3D4->setGeometry(0, 0, 378, 299);

  Label9 = Etiqueta(Draw3D4, "Label9", QStringLiteral("Recoger Textos en: -------------->"), 6, 10);
  Colorear(Label9, kRojo, true);
  ComboBoxValCast = Combo(Draw3D4, "ComboBoxValCast", 205, 6, 133);
  ComboBoxValCast->addItems({Mostrar(kValencia), Mostrar(kCastellano)});
  ComboBoxValCast->setCurrentText(Mostrar(kValencia));
  LabelPlantillas = Etiqueta(
      Draw3D4, "LabelPlantillas",
      QStringLiteral("Seleccione la Plantilla Horaria que quiere aplicar a su Horario en Zarvelon."), 6, 33, 321, 33);
  Label1 = Etiqueta(Draw3D4, "Label1", QStringLiteral("HORAS"), 228, 61);
  ComboBoxPlantilla = Combo(Draw3D4, "ComboBoxPlantilla", 8, 80, 129);
  FondoCombo(ComboBoxPlantilla, kAmarillo);
  ListBox1 = new QListWidget(Draw3D4);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(168, 80, 197, 149);
  // Sorting stays off so the period lines keep the order the catalogue gives them.
  ListBox1->setSortingEnabled(false);
  Label3 = Etiqueta(Draw3D4, "Label3", QStringLiteral("Horario:"), 2, 105);
  LabelNombre = Etiqueta(Draw3D4, "LabelNombre", QStringLiteral("-"), 2, 127, 162, 36);
  Label2 = Etiqueta(Draw3D4, "Label2", QStringLiteral("Turno:"), 2, 185);
  LabelTurno = Etiqueta(Draw3D4, "LabelTurno", QStringLiteral("-"), 44, 185, 101, 23);
  BitBtnContinuar = new QPushButton(GlifoAceptar(), QStringLiteral("Continuar"), Draw3D4);
  BitBtnContinuar->setObjectName("BitBtnContinuar");
  BitBtnContinuar->setGeometry(255, 234, 89, 25);
  BitBtnContinuar->setDefault(true);
  connect(BitBtnContinuar, &QPushButton::clicked, this, &QDialog::accept);

  // FormActivate runs before the combo signals are connected, so its clear, addItems and
  // setCurrentIndex calls do not each refresh the labels; it refreshes them once itself at the
  // end.
  FormActivate(idiomaPrincipal);
  connect(ComboBoxPlantilla, &QComboBox::currentTextChanged, this, &TPlantillas::ComboBoxPlantillaChange);
  connect(ComboBoxValCast, &QComboBox::currentTextChanged, this, &TPlantillas::ComboBoxPlantillaChange);
}

void TPlantillas::FormActivate(const QString& idiomaPrincipal) {
  if (tag_ == kTagImportar) {
    Label9->setText(QStringLiteral("EXPORTACI\u00D3N A ITACA"));
    Label9->adjustSize();
    ComboBoxValCast->hide();
    LabelPlantillas->setText(
        QStringLiteral("Seleccione la Plantilla Horaria que quiere aplicar para Exportar su Horario a ITACA."));
  }
  // The language box is set even when importar hides it, because ComboBoxPlantillaChange reads its
  // text to pick the template's name.
  ComboBoxValCast->setCurrentText(idiomaPrincipal);
  // With an empty catalogue the code box is left as the constructor made it.
  if (!catalogo_.vacio()) {
    ComboBoxPlantilla->clear();
    ComboBoxPlantilla->addItems(Mostrar(catalogo_.codigos()));
  }
  if (tag_ == kTagImportar) {
    // In importar mode no template is preselected, so the code stays empty unless the user picks
    // one or Proponer finds the recorded code.
    ComboBoxPlantilla->setCurrentIndex(-1);
    ComboBoxPlantilla->setEditText(QString());
  } else if (ComboBoxPlantilla->count() > 0) {
    ComboBoxPlantilla->setCurrentIndex(0);
  }
  ComboBoxPlantillaChange();
}

void TPlantillas::Proponer(const QString& codigo) {
  // findText gives -1 when the file has no such code, and the current choice is then left
  // untouched.
  const int i = ComboBoxPlantilla->findText(codigo);
  if (i >= 0) ComboBoxPlantilla->setCurrentIndex(i);
}

void TPlantillas::ComboBoxPlantillaChange() {
  // The controls hold Unicode text, but the catalogue is looked up with Windows-1252 codes, so
  // both texts are converted first.
  const std::string codigo = Cp1252(ComboBoxPlantilla->currentText());
  const std::string idioma = Cp1252(ComboBoxValCast->currentText());
  LabelNombre->setText(Mostrar(catalogo_.nombre(codigo, idioma)));
  LabelTurno->setText(Mostrar(catalogo_.turno(codigo)));
  ListBox1->clear();
  ListBox1->addItems(Mostrar(catalogo_.lineasPeriodos(codigo)));
}

void TPlantillas::FormClose() {
  // RecortarControl works on the Windows-1252 form, so the code is converted there and back.
  Plantilla = Mostrar(RecortarControl(Cp1252(ComboBoxPlantilla->currentText())));
  Turno = LabelTurno->text();
}

// accept, reject and the close box all end here, so FormClose runs however the dialog closes;
// there is no separate cancel result.
void TPlantillas::done(int r) {
  FormClose();
  QDialog::done(r);
}

QStringList TPlantillas::Periodos() const { return Lineas(ListBox1); }

QString TPlantillas::Idioma() const { return ComboBoxValCast->currentText(); }

// Plantilla and Turno are set only in FormClose, so they reflect the closed dialog, while Periodos
// reads the list as it is now.
EleccionPlantilla TPlantillas::Eleccion() const { return {Cp1252(Plantilla), Cp1252(Turno), Cp1252(Periodos())}; }

}  // namespace zi::gui
