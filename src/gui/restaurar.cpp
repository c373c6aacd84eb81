/*
 * Builds the restore dialog from the saved sets, one list row per set in the order given, and
 * records the row chosen when Restaurar is clicked. Damaged sets get their damage appended to the
 * row and lose the enabled and selectable flags. Selection, the double-click shortcut and the
 * Restaurar button can therefore reach only sound sets. One lambda ties the button's enabled state
 * to the selection; it runs once at construction and again on every selection change.
 */
#include "restaurar.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "ayuda.h"
#include "estilo.h"
#include "flujo/flujo.h"
#include "glifos.h"
#include "gradient_panel.h"

namespace zi::gui {

TRestaurar::TRestaurar(QWidget* owner, const std::vector<trabajo::CopiaGuardada>& copias, const QString& carpeta)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("Restaurar");
  setWindowTitle(QStringLiteral("Restaurar una copia"));
  setFont(FuenteFormulario());
  setFixedSize(560, 300);
  setModal(true);
  setContextoAyuda(this, kContextoRestaurar);
  InstalarTeclaAyuda(this);

  Draw3D5 = new GradientPanel(this);
  Draw3D5->setObjectName("Draw3D5");
  Draw3D5->setColores(kAzulCielo, Qt::white, Qt::white);
  Draw3D5->setGeometry(0, 0, 560, 300);

  // With no sets the label says so and the list stays empty; no row becomes current, Restaurar
  // stays disabled, and only Cancelar closes.
  LabelCopias = Etiqueta(Draw3D5, "LabelCopias",
                         copias.empty() ? QStringLiteral("No hay copias guardadas en %1.").arg(carpeta)
                                        : QStringLiteral("Antes de reemplazar nada, cada conversión guarda lo que "
                                                         "reemplaza. Copias guardadas en %1 (la más reciente, al "
                                                         "final):")
                                              .arg(carpeta),
                         8, 8, 544, 44);
  LabelCopias->setWordWrap(true);
  Colorear(LabelCopias, kAzul);
  ListBoxCopias = new QListWidget(Draw3D5);
  ListBoxCopias->setObjectName("ListBoxCopias");
  ListBoxCopias->setGeometry(8, 56, 544, 196);
  for (const auto& c : copias) {
    // Each row reads number, date and what the set keeps, four spaces apart; the tooltip lists its
    // files.
    QString texto = QStringLiteral("%1    %2    %3")
                        .arg(c.numero)
                        .arg(QString::fromStdString(c.fecha), QString::fromStdString(flujo::QueGuarda(c)));
    auto* item = new QListWidgetItem(texto, ListBoxCopias);
    item->setToolTip(QString::fromStdString(flujo::Archivos(c)));
    if (!c.dano.empty()) {
      item->setText(texto + QStringLiteral("  (dañada: %1)").arg(QString::fromStdString(c.dano)));
      // Clearing both flags greys the row and keeps it from being selected.
      item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
  }
  BitBtnRestaurar = new QPushButton(GlifoAceptar(), QStringLiteral("Restaurar"), Draw3D5);
  BitBtnRestaurar->setObjectName("BitBtnRestaurar");
  BitBtnRestaurar->setGeometry(180, 262, 95, 25);
  BitBtnRestaurar->setDefault(true);
  // Kept off until actualizar finds a selectable, selected current row.
  BitBtnRestaurar->setEnabled(false);
  BitBtnCancelar = new QPushButton(GlifoSalir(), QStringLiteral("Cancelar"), Draw3D5);
  BitBtnCancelar->setObjectName("BitBtnCancelar");
  BitBtnCancelar->setGeometry(285, 262, 95, 25);

  // The newest sound set, ready to be put back.
  for (int i = ListBoxCopias->count() - 1; i >= 0; --i)
    if (ListBoxCopias->item(i)->flags() & Qt::ItemIsSelectable) {
      // The scan from the end stops at the first selectable row: with three sets whose last is
      // damaged, row 1 becomes current. If none is selectable, no row is current.
      ListBoxCopias->setCurrentRow(i);
      break;
    }
  auto actualizar = [this] {
    const QListWidgetItem* item = ListBoxCopias->currentItem();
    // A current row is not enough, since it can be current without being selected, for instance
    // after the user deselects it; isSelected is checked as well.
    BitBtnRestaurar->setEnabled(item && (item->flags() & Qt::ItemIsSelectable) && item->isSelected());
  };
  actualizar();
  connect(ListBoxCopias, &QListWidget::itemSelectionChanged, this, actualizar);
  // A double-click goes through the button's click, which does nothing while the button is
  // disabled.
  connect(ListBoxCopias, &QListWidget::itemDoubleClicked, BitBtnRestaurar, &QPushButton::click);
  connect(BitBtnRestaurar, &QPushButton::clicked, this, [this] {
    // The row equals the set's place in the vector given, because rows are added in that order and
    // never sorted; the button is enabled only with a current row, so -1 never reaches the cast.
    elegida_ = static_cast<std::size_t>(ListBoxCopias->currentRow());
    accept();
  });
  connect(BitBtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  ListBoxCopias->setFocus();
}

}  // namespace zi::gui
