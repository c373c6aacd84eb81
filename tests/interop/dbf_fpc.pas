{ The working tables seen through another dBase engine, and a solution table
  written by it.

    dbf_fpc leer DIR TABLA.DBF
      Prints what the engine sees of one table, one item per line:
        nivel N            table level (4 for any file of version byte 0x03,
                           7 level 7, 30 Visual FoxPro)
        codigo N           code page of its text
        registros N        records in the header
        campo NOMBRE T W D native type, width and decimals of each field
        fila V1<TAB>V2...  each live row: text as stored (Windows-1252 bytes,
                           trailing blanks dropped), numbers in their shortest
                           form with a point, logicals T or F; a blank field
                           is empty. Backslash, tab and line ends come as
                           \\, \t, \n and \r.

    dbf_fpc soluc DIR NIVEL FILAS
      Writes DIR/SOLUC.DBF at table level NIVEL (3, 7 or 30) with the host's
      fields and the engine's own type for each, one row per line of the file
      FILAS: ASIG, TAREA, DIA, HORA, MARCO, CODGRUPO, PROF, AULA separated by
      tabs, SOLUCION is always 1.

  Any failure ends the program with exit code 1 and the reason on stderr. }
program dbf_fpc;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, db, dbf, dbf_fields;

var
  Puntos: TFormatSettings;

function Escapar(const s: AnsiString): AnsiString;
var
  i: Integer;
begin
  Result := '';
  for i := 1 to Length(s) do
    case s[i] of
      '\': Result := Result + '\\';
      #9: Result := Result + '\t';
      #10: Result := Result + '\n';
      #13: Result := Result + '\r';
    else
      Result := Result + s[i];
    end;
end;

function Valor(f: TField): AnsiString;
begin
  if f.IsNull then
    Exit('');
  case f.DataType of
    ftSmallint, ftInteger, ftWord, ftLargeint, ftAutoInc:
      Result := IntToStr(f.AsLargeInt);
    ftFloat, ftCurrency, ftBCD:
      Result := FloatToStr(f.AsFloat, Puntos);
    ftBoolean:
      if f.AsBoolean then Result := 'T' else Result := 'F';
  else
    Result := TrimRight(f.AsString);
  end;
end;

function Abrir(const dir, tabla: string): TDbf;
begin
  Result := TDbf.Create(nil);
  Result.FilePathFull := IncludeTrailingPathDelimiter(dir);
  Result.TableName := tabla;
end;

procedure Leer(const dir, tabla: string);
var
  t: TDbf;
  i: Integer;
  linea: AnsiString;
  d: TDbfFieldDef;
begin
  t := Abrir(dir, tabla);
  try
    t.ReadOnly := True;
    t.Open;
    WriteLn('nivel ', t.TableLevel);
    WriteLn('codigo ', t.CodePage);
    WriteLn('registros ', t.PhysicalRecordCount);
    for i := 0 to t.DbfFieldDefs.Count - 1 do
    begin
      d := t.DbfFieldDefs.Items[i];
      WriteLn('campo ', d.FieldName, ' ', d.NativeFieldType, ' ', d.Size, ' ', d.Precision);
    end;
    t.First;
    while not t.EOF do
    begin
      linea := 'fila ';
      for i := 0 to t.FieldCount - 1 do
      begin
        if i > 0 then linea := linea + #9;
        linea := linea + Escapar(Valor(t.Fields[i]));
      end;
      WriteLn(linea);
      t.Next;
    end;
    t.Close;
  finally
    t.Free;
  end;
end;

procedure Soluc(const dir: string; nivel: Integer; const filas: string);
var
  t: TDbf;
  lineas, partes: TStringList;
  i: Integer;
begin
  DeleteFile(IncludeTrailingPathDelimiter(dir) + 'SOLUC.DBF');
  t := Abrir(dir, 'SOLUC.DBF');
  lineas := TStringList.Create;
  partes := TStringList.Create;
  try
    t.TableLevel := nivel;
    t.Exclusive := True;
    t.FieldDefs.Add('ASIG', ftString, 10);
    t.FieldDefs.Add('TAREA', ftString, 10);
    t.FieldDefs.Add('DIA', ftInteger);
    t.FieldDefs.Add('HORA', ftFloat);
    t.FieldDefs.Add('MARCO', ftString, 1);
    t.FieldDefs.Add('CODGRUPO', ftString, 10);
    t.FieldDefs.Add('PROF', ftString, 10);
    t.FieldDefs.Add('AULA', ftString, 10);
    t.FieldDefs.Add('SOLUCION', ftInteger);
    t.CreateTable;
    t.Open;
    lineas.LoadFromFile(filas);
    partes.Delimiter := #9;
    partes.StrictDelimiter := True;
    for i := 0 to lineas.Count - 1 do
    begin
      if lineas[i] = '' then Continue;
      partes.DelimitedText := lineas[i];
      if partes.Count <> 8 then
        raise Exception.CreateFmt('%s, line %d: %d values instead of 8', [filas, i + 1, partes.Count]);
      t.Append;
      t.FieldByName('ASIG').AsString := partes[0];
      t.FieldByName('TAREA').AsString := partes[1];
      t.FieldByName('DIA').AsInteger := StrToInt(partes[2]);
      t.FieldByName('HORA').AsFloat := StrToFloat(partes[3], Puntos);
      t.FieldByName('MARCO').AsString := partes[4];
      t.FieldByName('CODGRUPO').AsString := partes[5];
      t.FieldByName('PROF').AsString := partes[6];
      t.FieldByName('AULA').AsString := partes[7];
      t.FieldByName('SOLUCION').AsInteger := 1;
      t.Post;
    end;
    t.Close;
  finally
    partes.Free;
    lineas.Free;
    t.Free;
  end;
end;

begin
  Puntos := DefaultFormatSettings;
  Puntos.DecimalSeparator := '.';
  try
    if (ParamCount = 3) and (ParamStr(1) = 'leer') then
      Leer(ParamStr(2), ParamStr(3))
    else if (ParamCount = 4) and (ParamStr(1) = 'soluc') then
      Soluc(ParamStr(2), StrToInt(ParamStr(3)), ParamStr(4))
    else
    begin
      WriteLn(StdErr, 'usage: dbf_fpc leer DIR TABLA.DBF | dbf_fpc soluc DIR NIVEL FILAS');
      ExitCode := 1;
    end;
  except
    on e: Exception do
    begin
      WriteLn(StdErr, 'dbf_fpc: ', e.ClassName, ': ', e.Message);
      ExitCode := 1;
    end;
  end;
end.
