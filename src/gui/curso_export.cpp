/*
 * A modal dialog of fixed size where the user picks the course to export for. The red label shows
 * the course passed in, and each text change in the editable combo is copied into that label. When
 * the dialog ends by any route (Continuar, Escape or the close button), `done` copies the label's
 * text back into `CursoDestino`. So the caller reads the last text typed or picked, or the course
 * passed in if the combo was never touched.
 */
#include "curso_export.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ayuda.h"
#include "estilo.h"
#include "glifos.h"
#include "gradient_panel.h"

namespace zi::gui {

TCurExp::TCurExp(QWidget* owner, const QString& cursoDestino)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      CursoDestino(cursoDestino) {
  setObjectName("CurExp");
  setWindowTitle(QStringLiteral("Curso de destino"));
  setFont(FuenteFormulario());
  setFixedSize(387, 172);
  move(378, 334);
  setModal(true);
  setContextoAyuda(this, kContextoCurso);
  InstalarTeclaAyuda(this);

  Draw3D4 = new GradientPanel(this);
  Draw3D4->setObjectName("Draw3D4");
  Draw3D4->setColores(kAzulCielo, Qt::white, Qt::white);
  Draw3D4->setGeometry(0, 0, 387, 172);

  LabelCurso = Etiqueta(Draw3D4, "LabelCurso",
                        QStringLiteral("Seleccione el Curso para el que quiere Exportar el Resultado del Horario."), 6,
                        1, 315, 33);
  LabelCurSelected =
      Etiqueta(Draw3D4, "LabelCurSelected", QStringLiteral("Curso seleccionado actualmente:"), 6, 46, 233, 24);
  Colorear(LabelCurSelected, kAzul);
  LabelCurActual = Etiqueta(Draw3D4, "LabelCurActual", QStringLiteral("-"), 270, 42);
  LabelCurActual->setFont(FuenteArial(14, true));
  Colorear(LabelCurActual, kRojo);
  LabelSeleccion =
      Etiqueta(Draw3D4, "LabelSeleccion", QStringLiteral("Curso para el que se efectur\u00E1 la Exportaci\u00F3n:"), 7, 72);
  Colorear(LabelSeleccion, kRojo);
  ComboBoxCurso = Combo(Draw3D4, "ComboBoxCurso", 267, 69, 105);
  // Eleven entries, 2010 through 2020 in order.
  for (int anyo = 2010; anyo <= 2020; ++anyo) ComboBoxCurso->addItem(QString::number(anyo));
  // Adding the first item selects it, so the selection and the edit text are cleared here and the
  // combo starts blank.
  ComboBoxCurso->setCurrentIndex(-1);
  ComboBoxCurso->setEditText(QString());
  BitBtnContinuar = new QPushButton(GlifoAceptar(), QStringLiteral("Continuar"), Draw3D4);
  BitBtnContinuar->setObjectName("BitBtnContinuar");
  BitBtnContinuar->setGeometry(153, 102, 89, 25);
  BitBtnContinuar->setDefault(true);
  connect(BitBtnContinuar, &QPushButton::clicked, this, &QDialog::accept);

  // FormActivate
  LabelCurActual->setText(CursoDestino);
  LabelCurActual->adjustSize();
  // Connected only after the items are filled and cleared. Connected earlier, the first `addItem`
  // would have replaced the course passed in with "2010".
  connect(ComboBoxCurso, &QComboBox::currentTextChanged, this, &TCurExp::ComboBoxCursoChange);
}

void TCurExp::ComboBoxCursoChange(const QString& texto) {
  LabelCurActual->setText(texto);
  LabelCurActual->adjustSize();
}

// Runs for acceptance and rejection alike, so closing the dialog does not undo a choice already
// made in the combo.
void TCurExp::done(int r) {
  CursoDestino = LabelCurActual->text();
  QDialog::done(r);
}

}  // namespace zi::gui
