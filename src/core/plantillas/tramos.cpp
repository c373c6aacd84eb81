/*
 * Builds the time-slot table from a template's period lines. Each line is parsed at fixed column
 * positions into a period number and start and end times. Every period then yields seven rows, one
 * for each day from 1 to 7. ConstruirTramos numbers periods by their line order, not by the number
 * read from the line. A line that cannot be parsed stops the whole build with a RunError.
 */
#include "plantillas/tramos.h"

#include "io/error.h"
#include "plantillas/dias.h"
#include "plantillas/plantillas.h"
#include "tables/working_tables.h"
#include "text/cp1252.h"

namespace zi {
namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }

// Reads characters [from, from + 2) of the line (1-based positions) as a
// decimal number of two digits, or of one digit after a blank when
// `blancoDelante` allows it; -1 when they are neither.
int dosCifras(const std::string& linea, size_t desde, bool blancoDelante) {
  // desde - 1 and desde are the 0-based indexes of the two characters, so the caller must make
  // sure the line reaches them. Example: "12" gives 12. " 5" gives 5 only when blancoDelante is
  // set, and -1 otherwise.
  char a = linea[desde - 1], b = linea[desde];
  if (!digito(b) || !(digito(a) || (blancoDelante && a == ' '))) return -1;
  return (a == ' ' ? 0 : (a - '0') * 10) + (b - '0');
}

struct Periodo {
  int numero, hDesde, mDesde, hHasta, mHasta;
  std::string desde, hasta;
};

Periodo leer(const std::string& linea) {
  Periodo p{-1, -1, -1, -1, -1, {}, {}};
  // The last digit read is at position 19, so a shorter line leaves every field at -1 and is
  // rejected below.
  if (linea.size() >= 19) {
    p.numero = dosCifras(linea, 1, true);
    p.hDesde = dosCifras(linea, 7, false);
    p.mDesde = dosCifras(linea, 10, false);
    p.hHasta = dosCifras(linea, 15, false);
    p.mHasta = dosCifras(linea, 18, false);
  }
  if (p.numero < 0 || p.hDesde < 0 || p.mDesde < 0 || p.hHasta < 0 || p.mHasta < 0)
    throw RunError("La línea de periodo \"" + text::cp1252ToUtf8(linea) +
                   "\" no se puede leer: se esperaba el número de periodo (una o dos cifras) y las horas "
                   "de inicio y fin en la forma HH:MM.");
  // The start and end keep the HH:MM text exactly as written, at 0-based offsets 6 to 10 and 14 to
  // 18. The separators between the digits are not checked.
  p.desde = linea.substr(6, 5);
  p.hasta = linea.substr(14, 5);
  return p;
}

}  // namespace

dbf::Table ConstruirTramos(const std::vector<std::string>& lineas, std::string_view plantilla,
                           std::string_view idioma) {
  dbf::Table t = tables::newTable(tables::DIASHORAST);
  const int fDiho = t.requireField("DIHO"), fDia = t.requireField("DIA"), fTexto = t.requireField("TEXTODIA"),
            fHora = t.requireField("HORA"), fTextoHor = t.requireField("TEXTOHOR"),
            fDesde = t.requireField("HORADESDE"), fHasta = t.requireField("HORAHASTA"),
            fMin = t.requireField("MINUTOS"), fMarco = t.requireField("MARCO"),
            fMarcoXml = t.requireField("MARCOXML"), fOrden = t.requireField("SESION_ORDEN");
  for (size_t h = 1; h <= lineas.size(); ++h) {
    const Periodo p = leer(lineas[h - 1]);
    // Length of the period in minutes. Example: 08:00 to 08:55 gives 535 - 480 = 55.
    const int minutos = (p.hHasta * 60 + p.mHasta) - (p.hDesde * 60 + p.mDesde);
    for (int d = 1; d <= 7; ++d) {
      dbf::RecNo r = t.append();
      // DIHO joins the day and the line's position as text. Day 3 of the second line gives "32";
      // from the tenth line on, the period part has two digits.
      t.setText(r, fDiho, std::to_string(d) + std::to_string(h));
      t.setText(r, fDia, std::to_string(d));
      t.setText(r, fTexto, NombreDia(d, idioma));
      t.setText(r, fHora, std::to_string(h));
      t.setText(r, fTextoHor, std::to_string(p.numero) + "-" + p.desde + "-" + p.hasta);
      t.setText(r, fDesde, p.desde);
      t.setText(r, fHasta, p.hasta);
      t.setText(r, fMin, std::to_string(minutos));
      t.setText(r, fMarco, "0");
      t.setText(r, fMarcoXml, plantilla);
      // SESION_ORDEN takes the number read from the line, while HORA takes the line's position in
      // the list.
      t.setInteger(r, fOrden, p.numero);
    }
  }
  return t;
}

}  // namespace zi
