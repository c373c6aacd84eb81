{ Builds the compiled help file ITACA.chm from the help's HTML sources with
  Free Pascal's own CHM writer (unit chmwriter, Debian package fp-units-misc).

    compilar_chm SALIDA.chm FUENTES titulo=T inicio=PAGINA indice=ARCHIVO.hhc
                 contexto=N:PAGINA ... ARCHIVO ...

  FUENTES is the folder the ARCHIVOs (pages, images, style sheet) are named
  from, with '/'; each keeps that name inside the file. Every contexto maps a
  help context number to its page, the way the system's help viewer opens a
  topic by number. The topic names are written as the pages are named inside
  the file (chmcmd of Free Pascal 3.2.2 would write them with the full path of
  the build machine, which no viewer finds). Exit code 1 on any error. }
program compilar_chm;
{$mode objfpc}{$H+}

uses Classes, SysUtils, chmwriter;

type
  TFuentes = class
    Base, Indice: string;
    Writer: TChmWriter;
    function Leer(const Nombre: string; out RutaEnChm: string; out Archivo: string;
                  var Datos: TStream): Boolean;
    procedure Ultimo(Sender: TObject);
  end;

function TFuentes.Leer(const Nombre: string; out RutaEnChm: string; out Archivo: string;
                       var Datos: TStream): Boolean;
var f: TFileStream;
begin
  RutaEnChm := '/' + ExtractFilePath(Nombre);
  Archivo := ExtractFileName(Nombre);
  f := TFileStream.Create(Base + Nombre, fmOpenRead or fmShareDenyWrite);
  try
    Datos.Size := 0;
    Datos.CopyFrom(f, 0);
  finally
    f.Free;
  end;
  Result := False;  // True would stop the writer here
end;

procedure TFuentes.Ultimo(Sender: TObject);
var toc: TMemoryStream;
begin
  if Indice = '' then exit;
  toc := TMemoryStream.Create;
  try
    toc.LoadFromFile(Base + Indice);
    Writer.AppendTOC(toc);
  finally
    toc.Free;
  end;
end;

var
  fuentes: TFuentes;
  salida: TFileStream;
  i, dos: Integer;
  a: string;
begin
  if ParamCount < 3 then
  begin
    WriteLn(StdErr, 'uso: compilar_chm SALIDA.chm FUENTES [titulo=T] [inicio=P] [indice=F] [contexto=N:P]... ARCHIVO...');
    Halt(1);
  end;
  try
    fuentes := TFuentes.Create;
    fuentes.Base := IncludeTrailingPathDelimiter(ParamStr(2));
    salida := TFileStream.Create(ParamStr(1), fmCreate);
    fuentes.Writer := TChmWriter.Create(salida, False);
    fuentes.Writer.OnGetFileData := @fuentes.Leer;
    fuentes.Writer.OnLastFile := @fuentes.Ultimo;
    for i := 3 to ParamCount do
    begin
      a := ParamStr(i);
      if Pos('titulo=', a) = 1 then fuentes.Writer.Title := Copy(a, 8, MaxInt)
      else if Pos('inicio=', a) = 1 then fuentes.Writer.DefaultPage := Copy(a, 8, MaxInt)
      else if Pos('indice=', a) = 1 then
      begin
        fuentes.Indice := Copy(a, 8, MaxInt);
        fuentes.Writer.TocName := ExtractFileName(fuentes.Indice);
      end
      else if Pos('contexto=', a) = 1 then
      begin
        a := Copy(a, 10, MaxInt);
        dos := Pos(':', a);
        if (dos < 2) or (StrToIntDef(Copy(a, 1, dos - 1), 0) <= 0) then
          raise Exception.Create('contexto mal escrito: ' + ParamStr(i));
        if not FileExists(fuentes.Base + Copy(a, dos + 1, MaxInt)) then
          raise Exception.Create('el contexto lleva a una página que no existe: ' + ParamStr(i));
        fuentes.Writer.AddContext(StrToInt(Copy(a, 1, dos - 1)), Copy(a, dos + 1, MaxInt));
      end
      else
      begin
        if not FileExists(fuentes.Base + a) then
          raise Exception.Create('no existe ' + fuentes.Base + a);
        fuentes.Writer.FilesToCompress.Add(a);
      end;
    end;
    fuentes.Writer.Execute;
    fuentes.Writer.Free;
    salida.Free;
  except
    on e: Exception do
    begin
      WriteLn(StdErr, 'compilar_chm: ', e.Message);
      DeleteFile(ParamStr(1));
      Halt(1);
    end;
  end;
end.
