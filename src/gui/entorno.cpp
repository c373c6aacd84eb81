/*
 * Reads the launch parameters into an `Arranque`, builds the text of the warning for a bad handle,
 * and locates the INI file beside the executable. It also rewrites a single key of an INI text
 * while keeping every other byte. `EscribirTransformado` reads the existing file, passes its bytes
 * through `ConClaveIni` and writes the result back with `QSaveFile`, so the old file is replaced
 * only when the write succeeds.
 */
#include "entorno.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <limits>

namespace zi::gui {

namespace {

// Only bare hex digits pass. Signs, spaces, a "0x" prefix and the empty string are all rejected
// before the number is parsed.
bool EsHexadecimal(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

}  // namespace

Arranque LeerParametros(const QStringList& parametros) {
  Arranque a;
  // Any other count leaves the defaults: the tool runs by itself with both panels.
  if (parametros.size() != 2) return a;
  bool ok = EsHexadecimal(parametros[1]);
  const qulonglong handle = ok ? parametros[1].toULongLong(&ok, 16) : 0;
  // A number too large for 64 bits makes `ok` false. A number that fits 64 bits but not
  // `quintptr`, as on a 32-bit build, is rejected as well.
  if (!ok || handle > std::numeric_limits<quintptr>::max()) {
    a.ventanaNoValida = true;
    a.textoVentana = parametros[1];
    return a;
  }
  a.alojado = true;
  a.ventanaAnfitrion = static_cast<quintptr>(handle);
  // Case is ignored. An unknown direction still runs docked, showing both panels. For example,
  // {"Exportar", "1A2B"} gives a docked tool with handle 6699 and the Exportar panel.
  const QString direccion = parametros[0].toLower();
  if (direccion == QLatin1String("importar"))
    a.panel = Panel::Importar;
  else if (direccion == QLatin1String("exportar"))
    a.panel = Panel::Exportar;
  return a;
}

QString AvisoVentanaNoValida(const QString& ventana) {
  return QStringLiteral("\"%1\" no es un identificador de ventana hexadecimal v\u00E1lido.\n"
                        "El programa funcionar\u00E1 de forma independiente.")
      .arg(ventana);
}

QString RutaIniAnfitrion() { return QDir(QCoreApplication::applicationDirPath()).filePath("Zarvelon.ini"); }

namespace {

QByteArray Recortado(QByteArray s) { return s.trimmed(); }

bool Igual(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The name of a section header "[name]", or a null array.
QByteArray Seccion(const QByteArray& linea) {
  const QByteArray t = Recortado(linea);
  if (t.size() < 2 || t.front() != '[') return {};
  const qsizetype fin = t.indexOf(']');
  if (fin < 0) return {};
  QByteArray nombre = Recortado(t.mid(1, fin - 1));
  // A header with an empty name such as "[]" must still read as a header, because callers tell
  // headers apart from other lines by `isNull`.
  return nombre.isNull() ? QByteArray("") : nombre;
}

}  // namespace

QByteArray ConClaveIni(const QByteArray& ini, const QByteArray& seccion, const QByteArray& clave,
                       const QByteArray& valor) {
  // Lines with their own line ends, so that what is kept stays as it was.
  QList<QByteArray> lineas;
  // Each piece keeps its own '\n'. The last piece has none when the text does not end in one.
  for (qsizetype i = 0; i < ini.size();) {
    qsizetype nl = ini.indexOf('\n', i);
    qsizetype fin = nl < 0 ? ini.size() : nl + 1;
    lineas << ini.mid(i, fin - i);
    i = fin;
  }
  // CRLF is used when the text contains any CRLF, or when it has no '\n' at all (empty or a single
  // line). Otherwise LF is used.
  const QByteArray eol = ini.contains("\r\n") || !ini.contains('\n') ? QByteArray("\r\n") : QByteArray("\n");
  auto cuerpo = [](const QByteArray& l) {
    QByteArray c = l;
    while (c.endsWith('\n') || c.endsWith('\r')) c.chop(1);
    return c;
  };
  const QByteArray nueva = clave + '=' + valor;

  qsizetype inicio = -1;
  for (qsizetype i = 0; i < lineas.size(); ++i) {
    const QByteArray s = Seccion(cuerpo(lineas[i]));
    if (!s.isNull() && Igual(s, seccion)) {
      inicio = i;
      break;
    }
  }
  // No such section, so one is appended. For example, "a=1" becomes
  // "a=1\r\n[Transformadores]\r\nTransformado=1\r\n".
  if (inicio < 0) {
    QByteArray out = ini;
    if (!out.isEmpty() && !out.endsWith('\n')) out += eol;
    out += '[' + seccion + ']' + eol + nueva + eol;
    return out;
  }
  // Starting from the last non-blank line means a new key goes above the blank lines that separate
  // this section from the next one.
  qsizetype ultima = inicio;  // last line of the section that is not blank
  qsizetype i = inicio + 1;
  for (; i < lineas.size(); ++i) {
    const QByteArray c = cuerpo(lineas[i]);
    if (!Seccion(c).isNull()) break;
    const qsizetype igual = c.indexOf('=');
    // Only the first matching key in the first matching section is rewritten. A line counts when
    // it has '=', is not a ';' comment, and its trimmed left side equals `clave` ignoring case.
    if (igual >= 0 && !Recortado(c).startsWith(';') && Igual(Recortado(c.left(igual)), clave)) {
      const QByteArray fin = lineas[i].mid(c.size());
      // The original line end is kept. The key's spelling and spacing become those of `nueva`.
      lineas[i] = nueva + (fin.isEmpty() ? QByteArray() : fin);
      return lineas.join();
    }
    if (!Recortado(c).isEmpty()) ultima = i;
  }
  // The last line of the text may have no line end. It needs one before the new key is inserted
  // after it.
  if (!lineas[ultima].endsWith('\n')) lineas[ultima] += eol;
  lineas.insert(ultima + 1, nueva + eol);
  return lineas.join();
}

bool EscribirTransformado(const QString& rutaIni, int transformado) {
  QByteArray actual;
  // When the file is missing, `actual` stays empty and the section is created from nothing.
  if (QFile f(rutaIni); f.exists()) {
    if (!f.open(QIODevice::ReadOnly)) return false;
    actual = f.readAll();
  }
  QSaveFile out(rutaIni);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(ConClaveIni(actual, kSeccionIni, kClaveIni, QByteArray::number(transformado)));
  // `commit` fails if any write failed, and then the file on disk is left as it was.
  return out.commit();
}

}  // namespace zi::gui
