{ Writes the reference tables of the number and date formatting functions
  and the text parsers: every case is run through Free Pascal's SysUtils with
  explicit format settings and written as one line, fields separated by tabs:
    function, settings ("us" or "de"), format or input text, value bits (hex), result
  Doubles travel as their 64-bit patterns and currency values as their
  ten-thousandths, so the reader sees exactly the value that was formatted.
  A call that raises writes "EXC" as its result; a parser that fails "FAIL". }
program format_oracle;
{$mode objfpc}{$H+}
uses SysUtils, Math;

var
  us, de: TFormatSettings;

function Bits(d: Double): string;
var q: QWord absolute d;
begin
  Result := IntToHex(q, 16);
end;

function CBits(c: Currency): string;
var q: Int64 absolute c;
begin
  Result := IntToStr(q);
end;

procedure Line(const Fn, SetName, Fmt, Value, Res: string);
begin
  WriteLn(Fn, #9, SetName, #9, Fmt, #9, Value, #9, Res);
end;

function ToD(const S: string): Double;
begin
  if S = 'nan' then Result := NaN
  else if S = 'inf' then Result := Infinity
  else if S = '-inf' then Result := NegInfinity
  else if S = '-0' then Result := -0.0
  else Result := StrToFloat(S, us);
end;

const
  FloatValues: array[0..45] of string = (
    '0', '-0', '1', '-1', '2.125', '1.005', '0.15', '0.5', '1.5', '2.5', '-2.5', '3.5',
    '1234567.891', '-1234567.891', '0.000123', '1e-10', '1e15', '1e18', '1e20',
    '123456789012345678', '99.995', '0.005', '-0.004', '1e300', 'nan', 'inf', '-inf',
    '12.3456', '0.1', '100', '999.9999', '-0.5', '0.045', '1e-5', '5e-324',
    '1.7976931348623157e308', '0.333333333333333333', '-987654.321', '1000000', '0.0001',
    '1e16', '99999999999999984', '1e17', '1e-6', '0.000012345', '-123.456');
  FloatFormats: array[0..43] of string = (
    '', '0', '0.00', '#,##0.00', '#,##0.00;(#,##0.00)', '#,##0.00;-#,##0.00;"zero"',
    '0.00;;Zero', '#.##', '#', '0.###', '00000', '#,##0', '0.00E+00', '0.00E-00',
    '##0.0E+0', '0.0e-000', '0E+0', '$#,##0.00', '"Total: "0.00', '0.00 %', '''lit''0',
    '0.0;-0.0;', ';', '0,000', '#,#', '0.0,', '.00', '#.00', '0.00;', '00.00;(00.00);-',
    'abc', '0"x"0', '#,##0.00;;', '0.0000000000000000000000', '0000000000000000000000.0',
    'E+0', '#E+0', '0.00E+0000', '#,##0.###', '0.0#', '#0.0#;(#0.0#);zero', '"un',
    '0.00E', 'h0.0');
  CurrValues: array[0..13] of string = (
    '0', '1.2345', '-1.2345', '2.125', '0.0001', '-0.0001', '1234.5', '0.5', '2.5',
    '-2.5', '922337203685477.5807', '-922337203685477.5808', '99.995', '1000000');
  CurrFormats: array[0..11] of string = (
    '', '0', '0.00', '#,##0.00', '#,##0.00;(#,##0.00);"nil"', '0.000', '#.##', '0.00E+00',
    '$#,##0.00', '0.0000', '#,##0', '0.00;;');
  DateValues: array[0..13] of string = (
    '0', '1', '2', '36526', '36526.5', '45678.999999', '45678.25', '-1.25', '-1',
    '2958465.999', '-693593', '43891.0000001', '12345.6789', '45000.75');
  DateFormats: array[0..33] of string = (
    'c', 'ddddd', 'dddddd', 't', 'tt', 'd/m/yy', 'dd/mm/yyyy', 'ddd dddd', 'mmm mmmm',
    'h:n:s', 'hh:nn:ss.zzz', 'h:m', 'hh:mm', 'h"h"m', 'yyyy-mm-dd hh:nn', 'am/pm', 'a/p',
    'h:nn am/pm', 'h:nn a/p', 'h:nn ampm', 'hh:mm AM/PM', 'y', 'yyy', 'yyyyy', 'ddddddd',
    'mmmmm', 'z', 'zz', '"quoted" d', '''single'' m', 'c m', 'hhh', 'm/d/y', 'dd-mmm-yyyy h:nn:ss');
  ParseTexts: array[0..47] of string = (
    '0', '12', '-12', '+12', ' 12 ', '12.5', '12,5', '1,234.5', '1.234,5', '1e3', '1E-3',
    '.5', '5.', '-.5', '', ' ', 'abc', '12abc', '$FF', '0x1F', '2147483647', '2147483648',
    '-2147483648', '-2147483649', '9223372036854775807', '9223372036854775808',
    '922337203685477.5807', '922337203685477.5808', '1.23456', '1.23455', '1.23465',
    '-1.23455', 'nan', 'inf', '1e400', '1e-400', '0.00005', '0.00015',
    '3/15/2021', '15.03.2021', '12/31/1899', '3/15/2021 13:45', '3/15/2021 1:45 PM',
    '13:45:30', '1:45 PM', '25:00', '2/30/2021', '1/1/99');

procedure FloatTables(const SetName: string; const fs: TFormatSettings);
var i, j: Integer; d: Double; s: string;
begin
  for i := Low(FloatFormats) to High(FloatFormats) do
    for j := Low(FloatValues) to High(FloatValues) do begin
      d := ToD(FloatValues[j]);
      try s := FormatFloat(FloatFormats[i], d, fs); except s := 'EXC'; end;
      Line('FormatFloat', SetName, FloatFormats[i], Bits(d), s);
    end;
  for j := Low(FloatValues) to High(FloatValues) do begin
    d := ToD(FloatValues[j]);
    try s := FloatToStr(d, fs); except s := 'EXC'; end;
    Line('FloatToStr', SetName, '', Bits(d), s);
  end;
end;

procedure CurrTables(const SetName: string; const fs: TFormatSettings);
var i, j: Integer; c: Currency; s: string;
begin
  for i := Low(CurrFormats) to High(CurrFormats) do
    for j := Low(CurrValues) to High(CurrValues) do begin
      c := StrToCurr(CurrValues[j], us);
      try s := FormatCurr(CurrFormats[i], c, fs); except s := 'EXC'; end;
      Line('FormatCurr', SetName, CurrFormats[i], CBits(c), s);
    end;
  for j := Low(CurrValues) to High(CurrValues) do begin
    c := StrToCurr(CurrValues[j], us);
    try s := CurrToStr(c, fs); except s := 'EXC'; end;
    Line('CurrToStr', SetName, '', CBits(c), s);
  end;
end;

procedure DateTables(const SetName: string; const fs: TFormatSettings);
var i, j: Integer; d: Double; s: string;
begin
  for i := Low(DateFormats) to High(DateFormats) do
    for j := Low(DateValues) to High(DateValues) do begin
      d := StrToFloat(DateValues[j], us);
      try s := FormatDateTime(DateFormats[i], d, fs); except s := 'EXC'; end;
      Line('FormatDateTime', SetName, DateFormats[i], Bits(d), s);
    end;
end;

procedure ParseTables(const SetName: string; const fs: TFormatSettings);
var i: Integer; d: Double; c: Currency; n: Integer; n64: Int64; t: TDateTime;
begin
  for i := Low(ParseTexts) to High(ParseTexts) do begin
    if TryStrToFloat(ParseTexts[i], d, fs) then Line('StrToFloat', SetName, ParseTexts[i], Bits(d), 'OK')
    else Line('StrToFloat', SetName, ParseTexts[i], '', 'FAIL');
    if TryStrToCurr(ParseTexts[i], c, fs) then Line('StrToCurr', SetName, ParseTexts[i], CBits(c), 'OK')
    else Line('StrToCurr', SetName, ParseTexts[i], '', 'FAIL');
    if TryStrToInt(ParseTexts[i], n) then Line('StrToInt', SetName, ParseTexts[i], IntToStr(n), 'OK')
    else Line('StrToInt', SetName, ParseTexts[i], '', 'FAIL');
    if TryStrToInt64(ParseTexts[i], n64) then Line('StrToInt64', SetName, ParseTexts[i], IntToStr(n64), 'OK')
    else Line('StrToInt64', SetName, ParseTexts[i], '', 'FAIL');
    if TryStrToDateTime(ParseTexts[i], t, fs) then Line('StrToDateTime', SetName, ParseTexts[i], Bits(t), 'OK')
    else Line('StrToDateTime', SetName, ParseTexts[i], '', 'FAIL');
  end;
end;

procedure SetNames(var fs: TFormatSettings);
const
  SM: array[1..12] of string = ('Jan','Feb','Mar','Apr','May','Jun','Jul','Aug','Sep','Oct','Nov','Dec');
  LM: array[1..12] of string = ('January','February','March','April','May','June','July','August',
                                'September','October','November','December');
  SD: array[1..7] of string = ('Sun','Mon','Tue','Wed','Thu','Fri','Sat');
  LD: array[1..7] of string = ('Sunday','Monday','Tuesday','Wednesday','Thursday','Friday','Saturday');
var i: Integer;
begin
  for i := 1 to 12 do begin fs.ShortMonthNames[i] := SM[i]; fs.LongMonthNames[i] := LM[i]; end;
  for i := 1 to 7 do begin fs.ShortDayNames[i] := SD[i]; fs.LongDayNames[i] := LD[i]; end;
end;

begin
  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, exPrecision]);
  us := DefaultFormatSettings;
  SetNames(us);
  us.CurrencyString := '$';
  us.CurrencyFormat := 0;
  us.NegCurrFormat := 0;
  us.ThousandSeparator := ',';
  us.DecimalSeparator := '.';
  us.CurrencyDecimals := 2;
  us.DateSeparator := '/';
  us.TimeSeparator := ':';
  us.ShortDateFormat := 'M/d/yyyy';
  us.LongDateFormat := 'dddd, MMMM dd, yyyy';
  us.TimeAMString := 'AM';
  us.TimePMString := 'PM';
  us.ShortTimeFormat := 'h:mm AMPM';
  us.LongTimeFormat := 'h:mm:ss AMPM';
  us.TwoDigitYearCenturyWindow := 0;
  de := us;
  de.ThousandSeparator := '.';
  de.DecimalSeparator := ',';
  de.DateSeparator := '.';
  de.ShortDateFormat := 'dd.MM.yyyy';
  de.LongDateFormat := 'dddd, d. MMMM yyyy';
  de.ShortTimeFormat := 'hh:nn';
  de.LongTimeFormat := 'hh:nn:ss';
  FloatTables('us', us);
  FloatTables('de', de);
  CurrTables('us', us);
  CurrTables('de', de);
  DateTables('us', us);
  DateTables('de', de);
  ParseTables('us', us);
  ParseTables('de', de);
end.
