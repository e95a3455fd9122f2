#!/usr/bin/python3
# Writes the DBF fixtures of the Advantage tests (run with Debian's python3,
# which has python3-dbf): a dBase III table with a .dbt memo in code page
# 850 and a FoxPro table with an .fpt memo in Windows-1252.
import datetime
import os

import dbf

here = os.path.dirname(os.path.abspath(__file__))
for name in ("customers.dbf", "customers.dbt", "parts.dbf", "parts.fpt"):
    try:
        os.remove(os.path.join(here, name))
    except FileNotFoundError:
        pass

t = dbf.Table(os.path.join(here, "customers.dbf"),
              "custno N(5,0); name C(20); city C(15); amount N(10,2); joined D; active L; note M",
              dbf_type="db3", codepage="cp850")
t.open(mode=dbf.READ_WRITE)
t.append((1, "Alpha", "Oslo", 12.5, datetime.date(2020, 1, 31), True, "first customer"))
t.append((2, "Bäckerei Müller", "Köln", -3.25, datetime.date(1999, 12, 31), False, "Grüße\r\nzweite Zeile"))
t.append((3, "O'Brien", "Dublin", 1234567.89, datetime.date(2024, 2, 29), True, ""))
t.append((4, "", "", None, None, None, ""))
t.close()

p = dbf.Table(os.path.join(here, "parts.dbf"), "partno N(6,0); descr C(30); price N(12,4); notes M",
              dbf_type="fp", codepage="cp1252")
p.open(mode=dbf.READ_WRITE)
p.append((100, "Widget €", 9.9999, "long " * 200))
p.append((101, "Gadget", 0.0001, "café"))
p.close()
