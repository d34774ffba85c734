#!/usr/bin/python3
# Makes the workbooks the reading tests use. Run once by hand (needs
# python3-openpyxl and libreoffice-calc-nogui); the results are committed.
import os, shutil, subprocess, tempfile, zipfile
import openpyxl

here = os.path.dirname(os.path.abspath(__file__))

# 1. openpyxl: shared strings, numbers, a boolean, "Лист1" as second sheet,
#    another sheet active.
wb = openpyxl.Workbook()
first = wb.active
first.title = "Сводка"
first["A1"] = "не тот лист"
ws = wb.create_sheet("Лист1")
ws.append(["Название", "Длина", "Мощность", "Флаг"])
ws.append(["  ТП-1  ", 0.1, 150, True])
ws.append(["Ф-2", -2.5, 1234567.125, False])
ws.append(["Линия 0,4", 1e-3, 3, "  текст  "])
ws.append([None, 7, 8, 9])
ws.append(["после пустой", 1, 2, 3])
wb.active = 0
wb.save(os.path.join(here, "openpyxl_sheets.xlsx"))

# 1b. openpyxl: no "Лист1", the second sheet active.
wb = openpyxl.Workbook()
wb.active.title = "Первый"
wb.active["A2"] = "первый лист"
ws = wb.create_sheet("Данные")
ws.append(["заголовок"])
ws.append(["активный", 2])
wb.active = 1
wb.save(os.path.join(here, "openpyxl_active.xlsx"))

# 2. LibreOffice: formulas with cached values, rich text, "Лист1" second,
#    made from a flat ODS document.
fods = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Итоги">
   <table:table-row><table:table-cell office:value-type="string"><text:p>первый лист</text:p></table:table-cell></table:table-row>
  </table:table>
  <table:table table:name="Лист1">
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>Имя</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Значение</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Удвоено</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>Ж<text:span text:style-name="T1">ирный</text:span> текст</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="150"><text:p>150</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.B2]*2" office:value-type="float" office:value="300"><text:p>300</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>дробь</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="0.1"><text:p>0.1</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.B3]&amp;&quot; кВт&quot;" office:value-type="string" office:string-value="0.1 кВт"><text:p>0.1 кВт</text:p></table:table-cell>
   </table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
"""
def libreoffice_xlsx(document, name):
    """Converts a flat ODS document to here/<name>.xlsx with LibreOffice."""
    tmp = tempfile.mkdtemp()
    src = os.path.join(tmp, name + ".fods")
    with open(src, "w", encoding="utf-8") as f:
        f.write(document)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                    "--convert-to", "xlsx", "--outdir", tmp, src], check=True)
    shutil.copy(os.path.join(tmp, name + ".xlsx"), here)
    shutil.rmtree(tmp)

libreoffice_xlsx(fods, "libreoffice_formula")

# 2b. LibreOffice: what writing into a workbook must keep: a formula in
#    "Лист1" C2, a second sheet with a formula, a merged range, a comment and
#    a bold filled cell.
kept = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="ce1" style:family="table-cell">
   <style:table-cell-properties fo:background-color="#ffff00"/>
   <style:text-properties fo:font-weight="bold"/>
  </style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Лист1">
   <table:table-row>
    <table:table-cell table:style-name="ce1" office:value-type="string"><text:p>Имя</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Значение</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Удвоено</text:p></table:table-cell>
    <table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="1" office:value-type="string"><text:p>объединено</text:p></table:table-cell>
    <table:covered-table-cell/>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>первый</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="150"><office:annotation><dc:creator>Инженер</dc:creator><text:p>Примечание к значению</text:p></office:annotation><text:p>150</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.B2]*2" office:value-type="float" office:value="300"><text:p>300</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>второй</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.B3]*2" office:value-type="float" office:value="14"><text:p>14</text:p></table:table-cell>
   </table:table-row>
  </table:table>
  <table:table table:name="Расчет">
   <table:table-row>
    <table:table-cell office:value-type="float" office:value="10"><text:p>10</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell table:formula="of:=[.A1]+[$Лист1.B2]" office:value-type="float" office:value="160"><text:p>160</text:p></table:table-cell>
   </table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
"""
libreoffice_xlsx(kept, "libreoffice_kept")

# 3. Rich text in an inline string: the openpyxl workbook (whose writer puts
#    strings inline) with cell A3 of "Лист1" split into two runs.
def rich_copy(source, target):
    zin = zipfile.ZipFile(source)
    zout = zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED)
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == "xl/worksheets/sheet2.xml":
            text = data.decode("utf-8")
            old = '<c r="A3" t="inlineStr"><is><t>&#1060;-2</t></is></c>'
            assert old in text
            text = text.replace(old, '<c r="A3" t="inlineStr"><is><r><t>&#1060;-</t></r>'
                                     '<r><rPr><b/></rPr><t>2</t></r></is></c>')
            data = text.encode("utf-8")
        zout.writestr(item, data)
    zout.close()

rich_copy(os.path.join(here, "openpyxl_sheets.xlsx"), os.path.join(here, "inline_rich.xlsx"))
