// The restore dialog: the sets of files the runs replaced, kept in the
// working folder, listed the oldest first with their date, the direction and
// the ITACA file of the run; the user picks one and "Restaurar" hands it
// back (the main window then asks before it replaces anything). A damaged set
// is listed, greyed, with what is wrong with it, and cannot be picked.
// "Cancelar", Escape and the close box hand back nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "trabajo/copias.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace zi::gui {

class GradientPanel;

class TRestaurar : public QDialog {
  Q_OBJECT
 public:
  TRestaurar(QWidget* owner, const std::vector<trabajo::CopiaGuardada>& copias, const QString& carpeta);

  // The set picked, by its place in the list given; nothing when none.
  std::optional<std::size_t> Elegida() const { return elegida_; }

  GradientPanel* Draw3D5;
  QLabel* LabelCopias;
  QListWidget* ListBoxCopias;
  QPushButton* BitBtnRestaurar;
  QPushButton* BitBtnCancelar;

 private:
  std::optional<std::size_t> elegida_;
};

}  // namespace zi::gui
