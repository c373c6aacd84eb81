/*
 * Builds the forms' fonts, each with an ordered list of fallback families. It creates labels and
 * editable combo boxes at fixed pixel positions inside a parent. Further helpers recolour labels,
 * set a combo's background, and read back the texts of a list box.
 */
#include "estilo.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QStringList>

namespace zi::gui {

QFont FuenteFormulario() {
  QFont f;
  // Qt tries the families in this order and uses the first one that is installed.
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                 QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                 QStringLiteral("Nimbus Sans")});
  f.setPointSize(8);
  return f;
}

QFont FuenteArial(int puntos, bool negrita) {
  QFont f;
  f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                 QStringLiteral("Nimbus Sans")});
  f.setPointSize(puntos);
  f.setBold(negrita);
  return f;
}

QLabel* Etiqueta(QWidget* parent, const char* nombre, const QString& texto, int x, int y, int ancho, int alto) {
  auto* l = new QLabel(texto, parent);
  l->setObjectName(QString::fromLatin1(nombre));
  // Lets the gradient panel behind the label show through.
  l->setAttribute(Qt::WA_TranslucentBackground);
  // The text is never read as rich text, whatever characters it contains.
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // With a width the label keeps its designed box and wraps inside it. Without one it is moved
  // into place and sized to its text.
  if (ancho > 0) {
    l->setWordWrap(true);
    l->setGeometry(x, y, ancho, alto);
  } else {
    l->move(x, y);
    l->adjustSize();
  }
  return l;
}

void Colorear(QLabel* l, QColor color, bool negrita) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  if (negrita) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  // Bolding widens the text, so a label sized to its text is resized here. A wrapping label keeps
  // its fixed box.
  if (!l->wordWrap()) l->adjustSize();
}

QComboBox* Combo(QWidget* parent, const char* nombre, int x, int y, int ancho, int alto) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(nombre));
  c->setEditable(true);
  // The user can type freely, but Enter never adds what was typed as a new item.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setCompleter(nullptr);
  c->setGeometry(x, y, ancho, alto);
  return c;
}

void FondoCombo(QComboBox* c, QColor color) {
  QPalette p = c->palette();
  p.setColor(QPalette::Base, color);
  p.setColor(QPalette::Button, color);
  c->setPalette(p);
  // An editable combo draws its text area in its line edit, which needs the same palette for the
  // colour to show there.
  if (c->lineEdit()) c->lineEdit()->setPalette(p);
}

QStringList Lineas(const QListWidget* lista) {
  QStringList l;
  // The texts in row order. An empty list gives an empty result.
  for (int i = 0; i < lista->count(); ++i) l << lista->item(i)->text();
  return l;
}

}  // namespace zi::gui
