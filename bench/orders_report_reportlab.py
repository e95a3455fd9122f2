"""The "Orders by country" page layout drawn with ReportLab's canvas, as the
yardstick of bench/orders_report.sh: the same rows read from the same SQLite
file in the same order, the same strings at the same places (A4 portrait,
10 mm margins, 9 pt sans, 4.5 mm lines; a page header with the title, the
page number and the column captions; a header and a summed footer per
country; the grand total after the last group).

    python3 orders_report_reportlab.py ORDERS.sqlite OUTPUT.pdf
"""
import sqlite3
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

MM = 72 / 25.4
INCH = 72.0
LINE = 4.5 * MM
WIDTH = (210 - 20) * MM
LEFT = 10 * MM
TOP = A4[1] - 10 * MM
BOTTOM = 10 * MM
# field, caption, left and width in inches, right-aligned
COLUMNS = [("id", "Id", 0, 0.8, True), ("customer", "Customer", 1.0, 2.2, False),
           ("country", "Country", 3.3, 2.0, False), ("amount", "Amount", 5.4, 1.5, True)]


def main():
    db, out = sys.argv[1], sys.argv[2]
    c = canvas.Canvas(out, pagesize=A4)
    page = [0]
    y = [0.0]

    def text(x_in, width_in, s, right=False):
        x = LEFT + x_in * INCH
        if right:
            c.drawRightString(x + width_in * INCH, y[0] - 9, s)
        else:
            c.drawString(x, y[0] - 9, s)

    def new_page():
        if page[0]:
            c.showPage()
        page[0] += 1
        c.setFont("Helvetica", 9)
        y[0] = TOP
        text(0, 4, "Orders by country")
        c.drawRightString(LEFT + WIDTH, y[0] - 9, "Page %d" % page[0])
        y[0] -= 1.5 * LINE
        for _, caption, left, width, right in COLUMNS:
            text(left, width, caption, right)
        y[0] -= 1.5 * LINE

    def room(height):
        if y[0] - height < BOTTOM:
            new_page()

    def footer(country, total):
        room(1.5 * LINE)
        text(3.3, 2, "Total " + country)
        text(5.4, 1.5, "%.2f" % total, True)
        y[0] -= 1.5 * LINE

    new_page()
    con = sqlite3.connect(db)
    rows = con.execute("SELECT id, customer, country, amount FROM orders ORDER BY country, id")
    group, group_total, grand = None, 0.0, 0.0
    for oid, customer, country, amount in rows:
        if country != group:
            if group is not None:
                footer(group, group_total)
            group, group_total = country, 0.0
            room(LINE)
            text(0, 5, "Country: " + country)
            y[0] -= LINE
        room(LINE)
        for (_, _, left, width, right), value in zip(COLUMNS, (str(oid), customer, country, "%.2f" % amount)):
            text(left, width, value, right)
        y[0] -= LINE
        group_total += amount
        grand += amount
    if group is not None:
        footer(group, group_total)
    room(2 * LINE)
    y[0] -= 0.5 * LINE
    text(3.3, 2, "Grand total")
    text(5.4, 1.5, "%.2f" % grand, True)
    c.save()
    print("%d page(s)" % page[0])


if __name__ == "__main__":
    main()
