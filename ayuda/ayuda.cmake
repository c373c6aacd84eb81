# The help: HTML pages in Valencian (va/) and Castilian (es/), the same page
# names in both, with their images and style sheet. The windows carry them as
# Qt resources (:/ayuda/...); for Windows they are compiled into ITACA.chm.
set(ZI_AYUDA_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZI_AYUDA_TEMAS inicio ventana exportar importar plantillas curso avisos informe ordenes tablas)
set(ZI_AYUDA_IDIOMAS va es)
set(ZI_AYUDA_PAGINAS "")
foreach(idioma IN LISTS ZI_AYUDA_IDIOMAS)
  foreach(tema IN LISTS ZI_AYUDA_TEMAS)
    list(APPEND ZI_AYUDA_PAGINAS ${idioma}/${tema}.html)
  endforeach()
endforeach()
set(ZI_AYUDA_OTROS ayuda.css img/ventana_principal.png img/dialogo_plantillas.png img/dialogo_curso.png)
# Help context numbers and their pages in ITACA.chm: the numbers the windows
# give their controls (src/gui/ayuda.h), Valencian as they are, Castilian
# plus 100.
set(ZI_AYUDA_CONTEXTOS
  1:va/inicio.html 3:va/ventana.html 12:va/plantillas.html 13:va/curso.html 14:va/tablas.html
  101:es/inicio.html 103:es/ventana.html 112:es/plantillas.html 113:es/curso.html 114:es/tablas.html)
