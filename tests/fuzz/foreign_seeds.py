"""Tables as other programs write them, for the fuzz target's seeds: dBase III with a .dbt memo
file, FoxPro 2 with a .fpt and the 0x30 family with binary fields and a null-flags column.

    python3 foreign_seeds.py FOLDER
"""
import datetime
import os
import sys

import dbf

NAMES = ["Árvíztűrő tükörfúrógép", "Öreg Ödön", "Szűcs Ügyvéd", "Őri Őrs", "Éder Éva"]


def make(folder, name, kind, fields, row):
    t = dbf.Table(os.path.join(folder, name), fields, dbf_type=kind, codepage="cp1250")
    t.open(dbf.READ_WRITE)
    for i, who in enumerate(NAMES):
        t.append(row(i, who))
    t.close()


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    day = datetime.date(2024, 2, 29)
    make(folder, "dbase3", "db3", "nev C(24); szam N(8,2); datum D; kesz L; megj M",
         lambda i, who: (who, i * 1.25, day, i % 2 == 0, who * (i + 1)))
    make(folder, "dbase3_memo_nelkul", "db3", "kod C(4); ertek N(5,0)",
         lambda i, who: ("K%02d" % i, i * 11))
    make(folder, "foxpro", "fp", "nev C(24); szam N(8,2); datum D; kesz L; megj M; arany F(10,3)",
         lambda i, who: (who, -i * 2.5, day, i % 2 == 1, who + " megjegyzés " * i, i / 8))
    make(folder, "vfp", "vfp",
         "nev C(24); datum D; megj M; db I; ertek B; penz Y; ido T; opcio C(6) NULL",
         lambda i, who: (who, day, who * 3, i - 2, i * 0.5, i * 100.25,
                         datetime.datetime(2024, 1, 2 + i, 3, 4, 5), None if i % 2 else "van"))


if __name__ == "__main__":
    main()
