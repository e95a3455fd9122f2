{ Writes the class library's binary forms that component records carry as
  defined-property payloads: a string list (as a component's published
  TStrings property, so the list's own DefineProperties writes it) and
  extended floats through TWriter.WriteFloat, each assigned from a Double.
  Regenerate: fpc class_library_forms.pas && ./class_library_forms (in this folder). }
program class_library_forms;
{$mode objfpc}{$H+}
uses Classes, SysUtils;

type
  THolder = class(TComponent)
  private
    FLines: TStrings;
    procedure SetLines(Value: TStrings);
  public
    constructor Create(AOwner: TComponent); override;
    destructor Destroy; override;
  published
    property Lines: TStrings read FLines write SetLines;
  end;

constructor THolder.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FLines := TStringList.Create;
end;

destructor THolder.Destroy;
begin
  FLines.Free;
  inherited Destroy;
end;

procedure THolder.SetLines(Value: TStrings);
begin
  FLines.Assign(Value);
end;

procedure SaveStream(S: TStream; const FileName: string);
var F: TFileStream;
begin
  F := TFileStream.Create(FileName, fmCreate);
  try
    S.Position := 0;
    F.CopyFrom(S, S.Size);
  finally
    F.Free;
  end;
end;

const
  Values: array[0..9] of Double = (0.0, 1.0, -2.5, 0.1, 0.3333333333333333, 1.0e300, -1.0e-300,
    4.9406564584124654e-324, 2.2250738585072014e-308, 1.7976931348623157e308);
var
  H: THolder;
  M: TMemoryStream;
  W: TWriter;
  D: Double;
  I: Integer;
begin
  H := THolder.Create(nil);
  M := TMemoryStream.Create;
  try
    H.Name := 'Holder';
    H.Lines.Add('');
    H.Lines.Add(StringOfChar('a', 255));
    H.Lines.Add(StringOfChar('b', 256));
    H.Lines.Add('end');
    M.WriteComponent(H);
    SaveStream(M, 'string_list.bin');
    M.Clear;
    W := TWriter.Create(M, 1024);
    try
      for I := Low(Values) to High(Values) do
      begin
        D := Values[I];
        W.WriteFloat(D);
      end;
    finally
      W.Free;
    end;
    SaveStream(M, 'floats.bin');
  finally
    M.Free;
    H.Free;
  end;
end.
