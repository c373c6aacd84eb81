#!/usr/bin/env python3
"""Writes the small ITACA files shaped as real exports are, one per shape the
check of the file must catch. Run from this directory.

Every file is the same little school (two groups of two courses, two
teachers, two subjects, an occupation, rooms and template 30 with three
periods on Monday), written as ITACA writes it: one long line, no encoding
declaration, numeric template codes, empty values as a single blank. Each
file changes one thing:

    sesiones_sin_curso.xml    the lessons carry no `curso` (as in the public
                              samples)
    sin_cursos_grupo.xml      no cursos_grupo list
    primera_importacion.xml   only docentes, cursos_grupo, grupos, contenidos,
                              ocupaciones and the timetables: no courses,
                              branches, rooms, templates or periods
    dos_plantillas.xml        an old template 10 first, with one lesson of
                              group 101, and the current 30 with the rest;
                              in Windows-1252 bytes
    plantilla_sin_periodos.xml  template 30 has no period
    fuera_de_1252.xml         values with characters Windows-1252 lacks
                              ("Łukasz", "漢字"), one of them a room code
    completo.xml              nothing changed: every lesson finds its
                              assignment
"""

CENTRO = 'codigo="46000001" denominacion="IES Prova" curso="2024" version="1.0"'


def elem(etiqueta, attrs):
    return "<%s %s/>" % (etiqueta, " ".join('%s="%s"' % (k, v) for k, v in attrs.items()))


def lista(padre, hijo, elementos):
    return "<%s>%s</%s>" % (padre, "".join(elem(hijo, e) for e in elementos), padre)


def escuela(sin=(), lecciones_sin=(), plantillas=None, periodos=None, cambios=None):
    cambios = cambios or {}
    docentes = [dict(documento="11111111A", nombre="Anna", apellido1="Vidal", apellido2="Roig", tipo_docente="D",
                     fecha_ingreso="01/09/2010", ensenanza="3", email1=" ", email2=" "),
                dict(documento="22222222B", nombre=cambios.get("nombre", "Jordi"), apellido1="Puig",
                     apellido2="Mas", tipo_docente="D", fecha_ingreso=" ", ensenanza="3", email1=" ", email2=" ")]
    cursos = [dict(codigo="1001", abreviatura="1ESO", padre=" ", ensenanza="3"),
              dict(codigo="1002", abreviatura="2ESO", padre=" ", ensenanza="3")]
    ensenanzas = [dict(ensenanza="3", abreviatura="ESO"), dict(ensenanza="5", abreviatura="BAT")]
    cursos_grupo = [dict(grupo="101", curso="1001"), dict(grupo="201", curso="1002")]
    grupos = [dict(codigo="101", nombre=cambios.get("grupo", "1r ESO A"), turno="M", ensenanza="3",
                   tutor_ppal="11111111A", tutor_sec=" "),
              dict(codigo="201", nombre="2n ESO A", turno="M", ensenanza="3", tutor_ppal=" ", tutor_sec=" ")]
    contenidos = [dict(codigo="2001", curso="1001", nombre_val="Matemàtiques", nombre_cas="Matemáticas"),
                  dict(codigo="2002", curso="1002", nombre_val="Valencià", nombre_cas="Valenciano")]
    ocupaciones = [dict(codigo="100070", nombre_val="Guàrdia", nombre_cas="Guardia"),
                   dict(codigo="100080", nombre_val="Biblioteca", nombre_cas="Biblioteca")]
    aulas = [dict(codigo=cambios.get("aula", "A1"), nombre="Aula 1"), dict(codigo="A2", nombre="Aula 2")]
    plantillas = plantillas or [dict(codigo="30", descripcion_val="Horari", descripcion_cas="Horario", turno="M")]
    if periodos is None:
        periodos = [dict(plantilla="30", dia_semana=d, sesion_orden=str(n), hora_desde=h, hora_hasta=f)
                    for d in "LMXJV" for n, h, f in ((1, "08:00", "08:55"), (2, "08:55", "09:50"),
                                                     (3, "10:15", "11:10"))]
    lecciones = []
    for dia in "LMXJ":
        for grupo, curso, contenido, docente, aula in (("101", "1001", "2001", "11111111A", cambios.get("aula", "A1")),
                                                       ("201", "1002", "2002", "22222222B", "A2")):
            l = dict(dia_semana=dia, sesion_orden="1", plantilla=cambios.get("plantilla_de", {}).get((dia, grupo), "30"),
                     docente=docente, contenido=contenido, grupo=grupo, curso=curso, aula=aula)
            for a in lecciones_sin:
                del l[a]
            lecciones.append(l)
    ocupacion = [dict(dia_semana="V", sesion_orden="2", plantilla="30", docente="11111111A", ocupacion="100070"),
                 dict(dia_semana="V", sesion_orden="3", plantilla="30", docente="22222222B", ocupacion="100080")]
    partes = [
        ("docentes", "docente", docentes), ("cursos", "curso", cursos), ("ensenanzas", "ensenanza", ensenanzas),
        ("cursos_grupo", "curso_grupo", cursos_grupo), ("grupos", "grupo", grupos),
        ("contenidos", "contenido", contenidos), ("ocupaciones", "ocupacion", ocupaciones),
        ("aulas", "aula", aulas), ("plantillas_horario", "plantilla_horario", plantillas),
        ("sesiones_horario", "sesion_horario", periodos), ("horarios_grupo", "horario_grupo", lecciones),
        ("horarios_ocupaciones", "horario_ocupacion", ocupacion)]
    cuerpo = "".join(lista(p, h, e) for p, h, e in partes if p not in sin)
    return "<centro %s>%s</centro>" % (CENTRO, cuerpo)


def escribir(nombre, texto, codificacion="utf-8"):
    with open(nombre, "wb") as f:
        f.write(texto.encode(codificacion))


escribir("completo.xml", escuela())
escribir("sesiones_sin_curso.xml", escuela(lecciones_sin=("curso",)))
escribir("sin_cursos_grupo.xml", escuela(sin=("cursos_grupo",)))
escribir("primera_importacion.xml",
         escuela(sin=("cursos", "ensenanzas", "aulas", "plantillas_horario", "sesiones_horario")))
escribir("dos_plantillas.xml",
         escuela(plantillas=[dict(codigo="10", descripcion_val="Horari antic", descripcion_cas="Horario antiguo",
                                  turno="M"),
                             dict(codigo="30", descripcion_val="Horari", descripcion_cas="Horario", turno="M")],
                 periodos=[dict(plantilla=p, dia_semana=d, sesion_orden=str(n), hora_desde=h, hora_hasta=f)
                           for p in ("10", "30") for d in "LMXJV"
                           for n, h, f in ((1, "08:00", "08:55"), (2, "08:55", "09:50"), (3, "10:15", "11:10"))],
                 cambios={"plantilla_de": {("L", "101"): "10"}}),
         "cp1252")
escribir("plantilla_sin_periodos.xml", escuela(sin=("sesiones_horario",)))
escribir("fuera_de_1252.xml", escuela(cambios={"nombre": "Łukasz", "grupo": "漢字 ESO", "aula": "Ł1"}))
