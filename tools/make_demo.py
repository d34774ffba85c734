#!/usr/bin/env python3
"""Writes the shipped demo working directory demo/*.xml.

A small, physically plausible model: one enterprise, two districts, three
supply centres (two of 10 kV, one of 6 kV), nine feeders of 12 to 55
sections, their 0.4 kV lines, a few 0.4 kV line sections, the wire/cable and
transformer reference books, three typical daily load graphs and the
settings file.

The script is deterministic (its own small random generator with fixed
seeds, fixed "created" stamp) and uses the standard library only.  It checks
what it wrote: every file parses, keys are unique, every row repeats its
ancestors' keys, every brand exists in the reference books, and every
feeder and 0.4 kV line is a valid radial tree fed from node 0.

Usage: python3 tools/make_demo.py [output-dir]   (default: demo/ beside tools/)

Sources of the reference-book figures
-------------------------------------
Bare overhead wires (A, AC):
  * conductor resistance r0 at 20 C, Ohm/km, and outer diameter d, mm:
    GOST 839-80 "Провода неизолированные для воздушных линий
    электропередачи" (tables of the A and AC constructions);
  * permissible continuous current Imax, A: ПУЭ (7th ed.) table 1.3.29
    (bare wires outdoors, air 25 C);
  * x0 and b0 are worked for the 6-10 kV class with a mean geometric
    phase spacing Dср = 1.25 m:
        x0 = 0.1445 * lg(2*Dср/d) + 0.0157       Ohm/km
        b0 = 7.58 / lg(2*Dср/d)                  uS/km
    (the standard handbook formulas for non-magnetic wires at 50 Hz).
Self-supporting insulated wire СИП-2 (0.4 kV):
  * r0 of the aluminium phase cores: GOST 31946-2012 (0.868 / 0.641 /
    0.443 Ohm/km for 35 / 50 / 70 mm2); x0 = 0.08 Ohm/km (bundled
    conductors, typical manufacturers' figure); Imax 160 / 195 / 240 A
    (manufacturers' tables for СИП-2 in air).  b0 is not given for 0.4 kV
    wire and is left 0 (the program then takes its own default).
Paper-insulated three-core aluminium cables, 10 kV (ААБл, АСБ):
  * r0 at 20 C: GOST 22483 (class 1/2 aluminium conductors, to which
    GOST 18410-73 refers): 0.443 / 0.320 / 0.253 / 0.206 / 0.164 / 0.125
    Ohm/km for 70 / 95 / 120 / 150 / 185 / 240 mm2;
  * x0: handbook values for 10 kV three-core belted cables
    (0.086 ... 0.075 Ohm/km);
  * b0 = 2*pi*50*C with the handbook working capacitance C of 10 kV
    belted paper cables (0.31 ... 0.51 uF/km);
  * Imax: ПУЭ table 1.3.16 (three-core 10 kV cables with aluminium
    conductors, paper insulation, laid in the ground).
Oil-immersed distribution transformers ТМ (GOST 12022-76 standard
figures) and hermetic ТМГ (manufacturers' catalogue figures), 6 and 10 kV,
secondary 0.4 kV:
  * rated no-load losses Px, kW; short-circuit losses Pk, kW;
    impedance voltage uk, %; no-load current Ix, %;
  * R, X in Ohm referred to the HV side and Qx in kvar are worked from them
    (U the rated HV voltage in kV, S in kVA, Pk in kW):
        R  = Pk * U^2 / S^2 * 1000
        Zk = uk/100 * U^2 / S * 1000
        X  = sqrt(Zk^2 - R^2)
        Qx = Ix/100 * S
  * taps: +-2 x 2.5 % (u_otv 2.5, n_otp 2).
"""

import math
import os
import sys
import xml.etree.ElementTree as ET

CREATED = "15.02.2025 09:30:00"
AUTHORITY = "TAVIR"

# ---------------------------------------------------------------- schema ---

ATTR_PES = ["npes", "name"]
ATTR_RES = ["npes", "nres", "name", "dnres", "ind_t", "temp"]
ATTR_ZP = ["npes", "nres", "nzp", "name", "dnzp", "ener_stor", "tg_zp", "unom",
           "umax", "umin", "k_zapol", "k_for", "k_min", "tip_ras", "nom_graf",
           "TKZ"]
ATTR_FID = ["npes", "nres", "nzp", "nfid", "name", "dnfid", "podkl", "enerp",
            "ener04", "ras_doli", "tg_fid", "k_zapol", "k_min", "dola04",
            "dola04r", "nom_graf", "sost", "v_fid", "ind_tg", "ind_graf",
            "ener_gol", "k_for"]
ATTR_UCH_FID = ["npes", "nres", "nzp", "nfid", "name", "name1", "nyzln",
                "nyzlk", "tip_el", "kod_el", "dl", "tip_nagr", "nagr", "tg_tp",
                "tip_graf", "kbal", "uchet_top", "podkt", "podkn", "ind_tg",
                "ind_graf", "key"]
ATTR_FID04 = ["npes", "nres", "nzp", "nfid", "nlin", "nazv", "nomtp",
              "tip_lin", "kol_vo", "dlina", "dlina3f", "dlina1f", "f_faz",
              "d_n", "d_rasp", "k_zap", "tg", "wp"]
ATTR_UCH04 = ["npes", "nres", "nzp", "nfid", "nlin", "name", "nyzln", "nyzlk",
              "kod_el", "kod_el0", "dl", "tip_nagr", "wa", "wb", "wc", "otkl",
              "key"]
ATTR_L = ["name", "S", "KL", "R", "X", "B", "Material", "Imax"]
ATTR_TR = ["name", "S", "R", "X", "Px", "Qx", "unom", "u_nn", "u_otv", "n_otp"]
ATTR_GRAF = ["nom"] + ["t%d" % i for i in range(1, 25)]

# base name -> (row element, root element, columns)
TABLES = {
    "pes": ("PES", "net10_PES", ATTR_PES),
    "res": ("RES", "net10_RES", ATTR_RES),
    "zentr": ("ZP", "net10_ZP", ATTR_ZP),
    "fider": ("FIDER", "net10_fider", ATTR_FID),
    "uch_fid": ("UCH_FID", "net10_uch_fid", ATTR_UCH_FID),
    "fider04": ("FID04", "net10_Fid04", ATTR_FID04),
    "uch_04": ("UCH_04", "net10_uch_04", ATTR_UCH04),
    "kat_lin": ("Wire", "net10_WireInfo", ATTR_L),
    "kat_tr": ("Trans", "net10_TransInfo", ATTR_TR),
    "grafiki": ("nomgr", "grafiki", ATTR_GRAF),
}

# Calculation period of the demo: January 2025.
PERIOD_INDEX = 0
YEAR = 2025
DAYS = 31
HOURS = DAYS * 24


def fmt(value, decimals):
    """Fixed-point text with a decimal point."""
    return "%.*f" % (decimals, value)


def num(value):
    """Shortest plain text of a number read from a handbook table."""
    text = repr(float(value))
    if text.endswith(".0"):
        text = text[:-2]
    return text


# ------------------------------------------------------- reference books ---

# name, S mm2, d mm, r0 Ohm/km at 20 C, Imax A     (GOST 839-80; ПУЭ 1.3.29)
BARE_WIRES = [
    ("А-16", 16, 5.1, 1.800, 105),
    ("А-25", 25, 6.4, 1.140, 135),
    ("А-35", 35, 7.5, 0.830, 170),
    ("А-50", 50, 9.0, 0.576, 215),
    ("АС-35", 35, 8.4, 0.777, 175),
    ("АС-50", 50, 9.6, 0.595, 210),
    ("АС-70", 70, 11.4, 0.422, 265),
    ("АС-95", 95, 13.5, 0.301, 330),
    ("АС-120", 120, 15.2, 0.244, 390),
]
DSR_MM = 1250.0  # mean geometric phase spacing of 6-10 kV overhead lines

# name, S mm2, r0 Ohm/km, x0 Ohm/km, Imax A           (GOST 31946-2012)
SIP_WIRES = [
    ("СИП-2 3х35+1х54.6", 35, 0.868, 0.080, 160),
    ("СИП-2 3х50+1х54.6", 50, 0.641, 0.080, 195),
    ("СИП-2 3х70+1х54.6", 70, 0.443, 0.080, 240),
]

# S mm2 -> r0 Ohm/km, x0 Ohm/km, C uF/km, Imax A      (GOST 22483/18410; ПУЭ 1.3.16)
CABLE_DATA = {
    70: (0.443, 0.086, 0.31, 165),
    95: (0.320, 0.083, 0.35, 205),
    120: (0.253, 0.081, 0.38, 240),
    150: (0.206, 0.079, 0.42, 275),
    185: (0.164, 0.077, 0.46, 310),
    240: (0.125, 0.075, 0.51, 355),
}
CABLES = [
    ("ААБл-3х70", 70), ("ААБл-3х95", 95), ("ААБл-3х120", 120),
    ("ААБл-3х150", 150), ("ААБл-3х240", 240),
    ("АСБ-3х95", 95), ("АСБ-3х185", 185),
]

# S kVA -> Px kW, Pk kW, uk %, Ix %
TM_DATA = {            # ТМ, GOST 12022-76 figures
    25: (0.130, 0.60, 4.5, 3.2),
    40: (0.175, 0.88, 4.5, 3.0),
    63: (0.240, 1.28, 4.5, 2.8),
    100: (0.330, 1.97, 4.5, 2.6),
    160: (0.510, 2.65, 4.5, 2.4),
    250: (0.740, 3.70, 4.5, 2.3),
    400: (0.950, 5.50, 4.5, 2.1),
    630: (1.310, 7.60, 5.5, 2.0),
    1000: (2.450, 12.20, 5.5, 1.4),
}
TMG_DATA = {           # ТМГ, manufacturers' catalogue figures
    160: (0.410, 2.60, 4.5, 1.9),
    250: (0.550, 3.70, 4.5, 1.5),
    400: (0.830, 5.40, 4.5, 1.3),
    630: (1.050, 7.60, 5.5, 1.1),
    1000: (1.550, 10.80, 5.5, 1.0),
}


def kat_lin_rows():
    rows = []
    for name, s, d, r0, imax in BARE_WIRES:
        ratio = math.log10(2.0 * DSR_MM / d)
        x0 = 0.1445 * ratio + 0.0157
        b0 = 7.58 / ratio
        rows.append([name, str(s), "0", fmt(r0, 3), fmt(x0, 3), fmt(b0, 2),
                     "1", str(imax)])
    for name, s, r0, x0, imax in SIP_WIRES:
        rows.append([name, str(s), "0", fmt(r0, 3), fmt(x0, 3), "0", "1",
                     str(imax)])
    for name, s in CABLES:
        r0, x0, c, imax = CABLE_DATA[s]
        b0 = 2.0 * math.pi * 50.0 * c
        rows.append([name, str(s), "1", fmt(r0, 3), fmt(x0, 3), fmt(b0, 1),
                     "1", str(imax)])
    return rows


def transformer_row(series, s, unom, data):
    px, pk, uk, ix = data
    r = pk * unom * unom / (s * s) * 1000.0
    zk = uk / 100.0 * unom * unom / s * 1000.0
    x = math.sqrt(zk * zk - r * r)
    qx = ix / 100.0 * s
    name = "%s-%d/%d" % (series, s, unom)
    return [name, str(s), fmt(r, 3), fmt(x, 3), num(px), fmt(qx, 2),
            str(unom), "0.4", "2.5", "2"]


def kat_tr_rows():
    rows = []
    for unom in (10, 6):
        for s in sorted(TM_DATA):
            rows.append(transformer_row("ТМ", s, unom, TM_DATA[s]))
        for s in sorted(TMG_DATA):
            rows.append(transformer_row("ТМГ", s, unom, TMG_DATA[s]))
    return rows


# Typical daily graphs, hourly values in % of the daily maximum (hour 1 is 0-1 h).
GRAPHS = [
    (1, "жилой сектор, зима",
     [46, 41, 38, 37, 37, 41, 55, 72, 78, 72, 66, 64,
      62, 60, 60, 64, 75, 90, 100, 98, 92, 82, 68, 55]),
    (2, "промышленность, две смены",
     [38, 36, 35, 35, 36, 42, 60, 88, 97, 100, 98, 92,
      80, 95, 98, 96, 90, 78, 62, 55, 50, 46, 42, 40]),
    (3, "смешанная нагрузка, село",
     [50, 46, 44, 43, 45, 52, 68, 82, 86, 84, 80, 78,
      76, 78, 80, 82, 88, 96, 100, 97, 90, 80, 68, 58]),
]


def grafiki_rows():
    return [[str(nom)] + [str(v) for v in values] for nom, _, values in GRAPHS]


# ------------------------------------------------------------ generator ---

class Lcg:
    """Small deterministic generator (independent of the Python version)."""

    def __init__(self, seed):
        self.state = seed & 0x7FFFFFFF

    def random(self):
        self.state = (1103515245 * self.state + 12345) & 0x7FFFFFFF
        return self.state / float(0x80000000)

    def pick(self, items):
        return items[int(self.random() * len(items))]

    def uniform(self, lo, hi):
        return lo + (hi - lo) * self.random()


class Section:
    def __init__(self, start, end, kind, brand, length=0.0):
        self.start = start
        self.end = end
        self.kind = kind            # "1" line, "2" transformer
        self.brand = brand
        self.length = length        # km
        self.name = ""
        self.name1 = ""
        self.load_kind = ""         # transformers: "1", "2", "3"
        self.load = 0.0
        self.tg = 0.0
        self.graph = 0
        self.own_tg = "0"
        self.own_graph = "0"
        self.bal = "0"
        self.meter = "0"
        self.off = "0"
        self.off_lv = "0"
        self.rating = 0             # kVA, transformers
        self.mean_kw = 0.0          # estimated mean load, kW
        self.tp_no = 0


TP_PLACES = ["ул. Лесная", "ул. Школьная", "ул. Садовая", "ул. Молодежная",
             "ул. Полевая", "ул. Набережная", "пер. Озерный", "ул. Мира",
             "ул. Советская", "ул. Заводская", "мкр. Северный", "СНТ Рябинка",
             "ул. Луговая", "ул. Новая", "ул. Строителей", "ул. Гагарина"]


def build_feeder(plan):
    """Builds the sections of one feeder as a radial tree from node 0.

    Every line section leads on to further sections, every branch ends in a
    transformer substation; the count of sections is exactly plan["count"].
    """
    rng = Lcg(plan["seed"])
    secs = []
    node = [0]

    def new_node():
        node[0] += 1
        return node[0]

    def line(a, brand, length, name):
        s = Section(a, new_node(), "1", brand, round(length, 3))
        s.name = name
        secs.append(s)
        return s.end

    def tp(a):
        rating = rng.pick(plan["ratings"])
        s = Section(a, new_node(), "2", "", 0.0)
        s.rating = rating
        secs.append(s)
        return s

    target = plan["count"]
    dn = plan["dn"]
    # head section(s)
    if plan.get("parallel_head"):
        brand, length = plan["head"]
        for circuit in (1, 2):
            s = Section(0, 1, "1", brand, length)
            s.name = "КЛ-%s кВ от ПС, цепь %d" % (plan["kv"], circuit)
            s.name1 = "ячейка %s" % dn
            secs.append(s)
        node[0] = 1
    elif plan.get("head"):
        brand, length = plan["head"]
        line(0, brand, length, "Кабельный выход от ПС")
        secs[-1].name1 = "ячейка %s" % dn
    else:
        line(0, plan["trunk"][0], rng.uniform(*plan["trunk_len"]),
             "Магистраль")
    cur = node[0]
    trunk = [cur]
    pole = 1
    while True:
        remaining = target - len(secs) - 1  # one kept for the final TP
        if remaining <= 0:
            break
        r = rng.random()
        if r < 0.34:
            pole += int(rng.uniform(6, 18))
            cur = line(cur, rng.pick(plan["trunk"]),
                       rng.uniform(*plan["trunk_len"]), "Магистраль")
            secs[-1].name1 = plan["trunk_note"] % pole
            trunk.append(cur)
        elif r < 0.62 and remaining >= 3:
            k = min(1 + int(rng.random() * 3), remaining - 1)
            a = rng.pick(trunk[-3:])
            first = True
            for _ in range(k):
                a = line(a, rng.pick(plan["branch"]),
                         rng.uniform(*plan["branch_len"]),
                         "Отпайка" if first else "Отпайка, продолжение")
                first = False
                if remaining - k >= 3 and rng.random() < 0.3:
                    # a substation along the branch as well
                    tp(a)
                    remaining -= 1
            tp(a)
        elif remaining >= 2 and not plan.get("direct_tp"):
            a = line(rng.pick(trunk[-2:]), rng.pick(plan["branch"]),
                     rng.uniform(*plan["tap_len"]), "Отпайка")
            tp(a)
        else:
            tp(rng.pick(trunk[-2:]))
    tp(cur)
    assert len(secs) == target, (plan["dn"], len(secs), target)
    return secs


def assign_loads(plan, secs, kz_feeder):
    """Names, brands and loads of the substations of one feeder.

    Returns the estimated mean active power of the feeder's loads, kW.
    """
    rng = Lcg(plan["seed"] * 7 + 3)
    kv = plan["kv"]
    places = list(TP_PLACES)
    tp_no = plan["tp_base"]
    total_kw = 0.0
    tps = [s for s in secs if s.kind == "2"]
    for i, s in enumerate(tps):
        tp_no += 1
        s.tp_no = tp_no
        s.name = "ТП-%d" % tp_no
        s.name1 = places[(plan["seed"] + i * 5) % len(places)]
        series = "ТМГ" if (s.rating >= 160 and i % 3 == 1) else "ТМ"
        s.brand = "%s-%d/%s" % (series, s.rating, kv)
        kind = plan["kinds"][i % len(plan["kinds"])]
        s.load_kind = kind
        loading = rng.uniform(0.22, 0.42)       # mean load / rating
        mean_kw = s.rating * loading * 0.9      # cos(phi) about 0.9
        if kind == "1":
            s.load = round(mean_kw * HOURS / 1000.0, 1)   # thousand kWh
            mean_kw = s.load * 1000.0 / HOURS
        elif kind == "2":
            s.load = round(loading * 0.9 / kz_feeder, 2)  # load factor
            mean_kw = s.rating * kz_feeder * s.load
        else:
            s.load = 0.0
        s.tg = 0.0
        s.graph = 0
        s.mean_kw = mean_kw
        total_kw += mean_kw
    return total_kw


def apply_specials(plan, secs):
    """Marks the sections that show particular cases."""
    tps = [s for s in secs if s.kind == "2"]
    children = {}
    for s in secs:
        children.setdefault(s.start, []).append(s)
    for flag in plan.get("specials", []):
        if flag == "off":
            # a substation switched off on the HV side, hanging at a node that
            # feeds other sections too
            for s in reversed(tps):
                if s.off == "0" and len(children[s.start]) >= 2 and s.load_kind != "1":
                    s.off = "1"
                    s.name1 = "летний лагерь, отключена"
                    break
        elif flag == "off_lv":
            tps[1].off_lv = "1"
            tps[1].name1 = "отключена по НН (реконструкция)"
        elif flag == "bal":
            s = [x for x in tps[2:] if x.off_lv == "0" and x.meter == "0"][0]
            s.bal = "1"
            s.name1 = "абонентская ТП (ООО «Агроснаб»)"
            for line in secs:
                if line.end == s.start and line.kind == "1" and len(children[s.start]) == 1:
                    line.bal = "1"
                    line.name1 = "на балансе абонента"
        elif flag == "meter":
            for s in tps:
                if s.load_kind == "1" and s.bal == "0" and s.off_lv == "0":
                    s.meter = "1"
                    s.name1 = "котельная, учет на стороне ВН"
                    break
        elif flag == "own_tg":
            for s in tps[3:]:
                if s.load_kind == "1":
                    s.own_tg = "1"
                    s.tg = 0.62
                    s.name1 = "деревообрабатывающий цех"
                    break
        elif flag == "own_graph":
            n = 0
            for s in tps:
                if s.load_kind == "1" and s.rating >= 100:
                    s.own_graph = "1"
                    s.graph = 2
                    s.name1 = "мастерские, двухсменная работа"
                    n += 1
                    if n == 2:
                        break


# Supply centres and their feeders.
CENTRES = [
    {
        "nres": 1, "nzp": 1, "name": "ПС 110/10 кВ Приозерная, 1 СШ 10 кВ",
        "dnzp": "ПС-12", "ener_stor": 1320.0, "tg": 0.42, "unom": 10,
        "umax": 10.5, "umin": 10.2, "k_zapol": 0.62, "k_for": 1.08,
        "k_min": 0.35, "tip_ras": 1, "nom_graf": 1, "TKZ": 9800,
        "feeders": [
            {"dn": "10-01", "name": "ф.10-01 Поселок Приозерный", "count": 42,
             "seed": 11, "kv": "10", "head": ("ААБл-3х150", 0.35),
             "trunk": ["АС-95", "АС-95", "АС-70"], "branch": ["АС-50", "АС-35", "А-50"],
             "trunk_len": (0.25, 0.9), "branch_len": (0.15, 0.7), "tap_len": (0.05, 0.3),
             "trunk_note": "оп. %d", "ratings": [100, 160, 250, 250, 400, 63],
             "kinds": ["3", "3", "1", "3"], "tp_base": 100,
             "specials": ["off_lv", "bal", "meter"], "ras_doli": 3},
            {"dn": "10-02", "name": "ф.10-02 Промзона", "count": 28,
             "seed": 23, "kv": "10", "head": ("АСБ-3х185", 0.6),
             "trunk": ["АСБ-3х185", "ААБл-3х150"], "branch": ["ААБл-3х95", "ААБл-3х70"],
             "trunk_len": (0.2, 0.6), "branch_len": (0.1, 0.4), "tap_len": (0.05, 0.25),
             "trunk_note": "кабельная муфта %d", "ratings": [400, 630, 630, 1000, 250],
             "kinds": ["1", "2", "1", "3"], "tp_base": 200, "direct_tp": True,
             "specials": ["own_tg"], "ras_doli": 2, "dola04": 25.0,
             "own_tg": 0.55},
            {"dn": "10-03", "name": "ф.10-03 Лесозавод", "count": 18,
             "seed": 37, "kv": "10",
             "trunk": ["АС-70", "АС-70", "АС-50"], "branch": ["АС-50", "АС-35"],
             "trunk_len": (0.3, 1.1), "branch_len": (0.2, 0.8), "tap_len": (0.05, 0.4),
             "trunk_note": "оп. %d", "ratings": [63, 100, 160, 250],
             "kinds": ["2", "3"], "tp_base": 300, "specials": [],
             "ras_doli": 1, "own_kz": 0.68, "podkl": 2},
        ],
    },
    {
        "nres": 1, "nzp": 2, "name": "ПС 35/6 кВ Городская, СШ 6 кВ",
        "dnzp": "ПС-3", "ener_stor": 455.6, "tg": 0.38, "unom": 6,
        "umax": 6.3, "umin": 6.1, "k_zapol": 0.66, "k_for": 1.12,
        "k_min": 0.4, "tip_ras": 2, "nom_graf": 1, "TKZ": 7600,
        "feeders": [
            {"dn": "6-01", "name": "ф.6-01 Центр", "count": 24,
             "seed": 41, "kv": "6", "head": ("ААБл-3х240", 0.85), "parallel_head": True,
             "trunk": ["ААБл-3х150", "ААБл-3х120"], "branch": ["ААБл-3х95", "АСБ-3х95", "ААБл-3х70"],
             "trunk_len": (0.15, 0.5), "branch_len": (0.1, 0.35), "tap_len": (0.05, 0.2),
             "trunk_note": "муфта %d", "ratings": [400, 630, 630, 1000],
             "kinds": ["2", "2", "3"], "tp_base": 600, "direct_tp": True,
             "specials": [], "ras_doli": 3},
            {"dn": "6-02", "name": "ф.6-02 Микрорайон Северный", "count": 16,
             "seed": 53, "kv": "6", "head": ("ААБл-3х150", 0.4),
             "trunk": ["ААБл-3х120", "ААБл-3х95"], "branch": ["ААБл-3х95", "ААБл-3х70"],
             "trunk_len": (0.15, 0.45), "branch_len": (0.1, 0.3), "tap_len": (0.05, 0.2),
             "trunk_note": "муфта %d", "ratings": [250, 400, 630],
             "kinds": ["3", "2"], "tp_base": 630, "direct_tp": True,
             "specials": [], "ras_doli": 3, "own_tg": 0.33},
            {"dn": "6-03", "name": "ф.6-03 Водоканал", "count": 12,
             "seed": 67, "kv": "6", "head": ("АСБ-3х185", 0.5),
             "trunk": ["ААБл-3х120"], "branch": ["ААБл-3х95", "ААБл-3х70"],
             "trunk_len": (0.2, 0.6), "branch_len": (0.1, 0.3), "tap_len": (0.05, 0.2),
             "trunk_note": "муфта %d", "ratings": [250, 400, 630],
             "kinds": ["1", "1", "3"], "tp_base": 660, "direct_tp": True,
             "specials": ["meter"], "ras_doli": 2, "dola04": 18.0},
        ],
    },
    {
        "nres": 2, "nzp": 1, "name": "ПС 110/35/10 кВ Заречная, СШ 10 кВ",
        "dnzp": "ПС-27", "ener_stor": 0.0, "tg": 0.48, "unom": 10,
        "umax": 10.45, "umin": 10.15, "k_zapol": 0.58, "k_for": 1.1,
        "k_min": 0.3, "tip_ras": 3, "nom_graf": 3, "TKZ": 6400,
        "feeders": [
            {"dn": "10-11", "name": "ф.10-11 Село Заречное", "count": 55,
             "seed": 79, "kv": "10", "head": ("ААБл-3х120", 0.3),
             "trunk": ["АС-120", "АС-95", "АС-95"], "branch": ["АС-50", "АС-35", "А-35"],
             "trunk_len": (0.4, 1.5), "branch_len": (0.3, 1.2), "tap_len": (0.05, 0.5),
             "trunk_note": "оп. %d", "ratings": [25, 40, 63, 100, 160, 250],
             "kinds": ["3", "1", "3", "3", "2"], "tp_base": 400,
             "specials": ["off", "own_graph"], "ras_doli": 3},
            {"dn": "10-12", "name": "ф.10-12 Агрокомплекс", "count": 34,
             "seed": 97, "kv": "10", "head": ("ААБл-3х120", 0.25),
             "trunk": ["АС-95", "АС-70"], "branch": ["АС-50", "АС-35"],
             "trunk_len": (0.4, 1.3), "branch_len": (0.2, 1.0), "tap_len": (0.05, 0.4),
             "trunk_note": "оп. %d", "ratings": [63, 100, 160, 250, 400],
             "kinds": ["1", "2", "3"], "tp_base": 500,
             "specials": ["own_graph"], "ras_doli": 3, "own_graph": 2,
             "own_kz": 0.64},
            {"dn": "10-13", "name": "ф.10-13 Деревня Ключи", "count": 20,
             "seed": 103, "kv": "10",
             "trunk": ["АС-70", "АС-50"], "branch": ["АС-35", "А-35"],
             "trunk_len": (0.5, 1.6), "branch_len": (0.3, 1.1), "tap_len": (0.05, 0.5),
             "trunk_note": "оп. %d", "ratings": [25, 40, 63, 100],
             "kinds": ["3"], "tp_base": 700, "specials": [], "ras_doli": 3},
        ],
    },
]

DISTRICTS = [
    (1, "Приозерный РЭС", "РЭС-1", "0", ""),
    (2, "Заречный РЭС", "РЭС-2", "1", "-11.0"),
]
NPES = "1"


# 0.4 kV networks of the feeders.  Every substation of the utility's own
# 0.4 kV network (not switched off, not on the consumer's balance, not
# metered on the HV side) gets one row per kind of line leaving it, so the
# feeder's whole 0.4 kV energy is spread over a realistic number of lines;
# the calculation shares the energy out in proportion to count x head
# cross-section.  Lengths in a row are the sums over its lines (the table's
# "summed length" columns).  See demo/SOURCES.md for the figures.
#
# kind -> lines per substation by rating (kVA), per-line trunk, three-phase
# and single-phase branch lengths (km, ranges), head cross-sections (mm2),
# share of consumption at the first two poles, share of households,
# fill factor, tan phi, line type, name prefix by cross-section
NET04_KINDS = {
    # village overhead lines, partly rebuilt with СИП-2 3х70
    "rural": dict(lines={25: 1, 40: 1, 63: 2, 100: 2, 160: 3, 250: 4, 400: 5},
                  L=(0.50, 0.85), L3=(0.10, 0.25), L1=(0.05, 0.20),
                  F=[50, 70, 70], dn=(0.05, 0.15), dr=(0.55, 0.80),
                  kz=(0.45, 0.52), tg=(0.25, 0.33), tip=1),
    # old village lines of bare А-35 / А-50 wire
    "rural_old": dict(lines={25: 1, 40: 1, 63: 1, 100: 2, 160: 2, 250: 3, 400: 4},
                      L=(0.60, 0.95), L3=(0.15, 0.30), L1=(0.10, 0.25),
                      F=[35, 50, 35], dn=(0.05, 0.12), dr=(0.60, 0.85),
                      kz=(0.42, 0.50), tg=(0.27, 0.35), tip=1),
    # town cables to blocks of flats and public buildings
    "town": dict(lines={250: 4, 400: 5, 630: 6, 1000: 8},
                 L=(0.35, 0.55), L3=(0.04, 0.10), L1=(0.0, 0.0),
                 F=[95, 95, 120], dn=(0.10, 0.20), dr=(0.50, 0.70),
                 kz=(0.55, 0.62), tg=(0.25, 0.30), tip=2),
    # cables inside works
    "industry": dict(lines={250: 3, 400: 4, 630: 4, 1000: 5},
                     L=(0.20, 0.35), L3=(0.0, 0.0), L1=(0.0, 0.0),
                     F=[95, 120, 150], dn=(0.15, 0.30), dr=(0.0, 0.10),
                     kz=(0.60, 0.66), tg=(0.40, 0.50), tip=2),
}

# feeder dn -> kind, seed, how many of its substations have own 0.4 kV lines
# (None: all), and named lines: substation index -> rows of
# (nazv, tip_lin, kol_vo, dlina, dlina3f, dlina1f, f_faz, d_n, d_rasp, k_zap,
#  tg, wp); the substation's other lines follow in one row of the kind.
# Feeders not listed (ф.10-03, ф.6-03, ф.10-12) have no 0.4 kV lines: their
# 0.4 kV networks belong to the consumers or are not described.
NET04 = {
    "10-01": dict(kind="rural", seed=211, tps=None, named={
        # line 1: its sections are in uch_04 (620 m trunk of А-50)
        0: [("ВЛ-0,4 кВ ул. Лесная", 1, 1, 0.62, 0.06, 0.045, 50, 0.10, 0.70,
             0.48, 0.30, 0)],
        # metered line of the workshops: its energy is given
        3: [("ВЛ-0,4 кВ мастерские", 1, 1, 0.35, 0.05, 0.0, 50, 0.25, 0.10,
             0.60, 0.45, 9.5)],
    }),
    "10-02": dict(kind="industry", seed=223, tps=5, named={}),
    "6-01": dict(kind="town", seed=241, tps=None, named={}),
    "6-02": dict(kind="town", seed=253, tps=None, named={}),
    "10-11": dict(kind="rural", seed=279, tps=None, named={
        # line 3 (ТП-403): its sections are in uch_04 (360 m of СИП-2)
        2: [("ВЛИ-0,4 кВ ул. Набережная", 1, 1, 0.36, 0.07, 0.0, 50, 0.10,
             0.65, 0.50, 0.28, 0)],
        4: [("ВЛ-0,22 кВ дачи", 3, 1, 0.30, 0.0, 0.25, 35, 0.05, 0.90, 0.45,
             0.20, 0)],
        6: [("ВЛ-0,4 кВ ферма", 1, 1, 0.45, 0.08, 0.0, 50, 0.30, 0.10, 0.60,
             0.55, 0)],
    }),
    "10-13": dict(kind="rural_old", seed=303, tps=None, named={}),
}


def line_prefix(tip, f):
    if tip in (2, 4):
        return "КЛ-0,4 кВ"
    return "ВЛИ-0,4 кВ" if f >= 70 else "ВЛ-0,4 кВ"


def net04_rows(dn, tps):
    """Rows (nomtp, nazv, tip_lin, kol_vo, dlina, dlina3f, dlina1f, f_faz, d_n,
    d_rasp, k_zap, tg, wp) of one feeder's 0.4 kV network, in line order."""
    shape = NET04[dn]
    k = NET04_KINDS[shape["kind"]]
    rng = Lcg(shape["seed"])
    own = [s for s in tps if s.meter == "0"]
    if shape["tps"]:
        own = own[:shape["tps"]]
    rows = []
    for i, s in enumerate(own):
        total = k["lines"][s.rating]
        named = shape["named"].get(i, [])
        for r in named:
            rows.append((s.tp_no,) + r)
        n = total - sum(r[2] for r in named)
        if n <= 0:
            continue
        f = rng.pick(k["F"])
        L, L3, L1 = (round(n * rng.uniform(*k[x]), 2) for x in ("L", "L3", "L1"))
        dn_, dr, kz, tg = (round(rng.uniform(*k[x]), 2) for x in ("dn", "dr", "kz", "tg"))
        nazv = "%s ТП-%d, %s" % (line_prefix(k["tip"], f), s.tp_no, s.name1)
        rows.append((s.tp_no, nazv, k["tip"], n, L, L3, L1, f, dn_, dr, kz, tg, 0))
    return rows


# 0.4 kV line sections: (feeder dn, nlin) -> rows of
# (name, nyzln, nyzlk, kod_el, kod_el0, dl m, tip_nagr, wa, wb, wc, otkl)
SECTIONS04 = {
    ("10-01", 1): [
        ("Магистраль, оп. 1-4", 0, 1, "А-50", "А-35", 140, "0", 0, 0, 0, "0"),
        ("Магистраль, оп. 4-8", 1, 2, "А-50", "А-35", 180, "0", 8, 6, 9, "0"),
        ("Магистраль, оп. 8-11", 2, 3, "А-35", "А-35", 130, "0", 10, 12, 7, "0"),
        ("Ответвление к дому 14", 2, 4, "А-25", "А-25", 60, "0", 9, 0, 0, "0"),
        ("Магистраль, оп. 11-15", 3, 5, "А-35", "А-25", 170, "0", 11, 9, 12, "0"),
        ("Ответвление ул. Лесная, 20", 5, 6, "А-16", "А-16", 45, "0", 0, 7, 0, "0"),
    ],
    ("10-11", 3): [
        ("ВЛИ, оп. 1-3", 0, 1, "СИП-2 3х50+1х54.6", "СИП-2 3х50+1х54.6", 90, "1", 900, 850, 1000, "0"),
        ("ВЛИ, оп. 3-7", 1, 2, "СИП-2 3х50+1х54.6", "СИП-2 3х50+1х54.6", 160, "1", 1200, 1400, 1100, "0"),
        ("ВЛИ, оп. 7-9", 2, 3, "СИП-2 3х35+1х54.6", "СИП-2 3х35+1х54.6", 110, "1", 800, 650, 700, "0"),
        ("Ответвление к бане", 2, 4, "СИП-2 3х35+1х54.6", "СИП-2 3х35+1х54.6", 70, "1", 0, 0, 0, "1"),
    ],
}


# ------------------------------------------------------------- building ---

def build_model():
    pes = [[NPES, "Северные электрические сети"]]
    res = [[NPES, str(n), name, dn, ind_t, temp]
           for n, name, dn, ind_t, temp in DISTRICTS]
    zentr, fider, uch_fid, fider04, uch_04 = [], [], [], [], []
    feeder_secs = {}
    for c in CENTRES:
        keys = [NPES, str(c["nres"]), str(c["nzp"])]
        feeders_energy = 0.0
        for nf, plan in enumerate(c["feeders"], start=1):
            secs = build_feeder(plan)
            own_kz = plan.get("own_kz")
            kz = own_kz if own_kz else c["k_zapol"]
            total_kw = assign_loads(plan, secs, kz)
            apply_specials(plan, secs)
            # the mean load of switched-off substations does not reach the feeder
            for s in secs:
                if s.kind == "2" and (s.off == "1" or s.off_lv == "1"):
                    total_kw -= s.mean_kw
            podkl = plan.get("podkl", 0)
            days = DAYS - podkl
            # load energy plus some 4 % of 6-10 kV losses, thousand kWh
            enerp = round(total_kw * days * 24 / 1000.0 * 1.04, 1)
            feeders_energy += enerp
            own_tg = plan.get("own_tg")
            own_graph = plan.get("own_graph")
            ras = plan["ras_doli"]
            # energy into the 0.4 kV network: all but the HV-metered and
            # consumer-owned substations and the losses (estimate; the
            # calculation writes its own figure back)
            not04 = 0.0
            for s in secs:
                if s.kind == "2" and (s.meter == "1" or s.bal == "1") and s.off == "0":
                    not04 += s.mean_kw * days * 24 / 1000.0
            ener04 = max(0.0, enerp / 1.04 - not04)
            dola04 = plan.get("dola04", 0.0)
            if ras == 2:
                ener04 = enerp * dola04 / 100.0
            dola04r = ener04 / enerp * 100.0 if enerp > 0 else 0.0
            fkeys = keys + [str(nf)]
            fider.append(fkeys + [
                plan["name"], plan["dn"], str(podkl), fmt(enerp, 3),
                fmt(ener04, 3), str(ras),
                fmt(own_tg, 2) if own_tg else fmt(c["tg"], 2),
                fmt(own_kz, 2) if own_kz else fmt(c["k_zapol"], 2),
                fmt(c["k_min"], 2), fmt(dola04, 2), fmt(dola04r, 2),
                str(own_graph) if own_graph else str(c["nom_graf"]),
                "0", "0", "1" if own_tg else "0",
                "1" if (own_kz or own_graph) else "0", "0",
                fmt(c["k_for"], 2)])
            for key, s in enumerate(secs, start=1):
                tr = s.kind == "2"
                uch_fid.append(fkeys + [
                    s.name, s.name1, str(s.start), str(s.end), s.kind, s.brand,
                    "" if tr else fmt(s.length, 3),
                    s.load_kind if tr else "",
                    {"1": fmt(s.load, 1), "2": fmt(s.load, 2)}.get(s.load_kind, "0") if tr else "",
                    fmt(s.tg, 2) if tr else "",
                    str(s.graph) if tr else "",
                    s.bal, s.meter, s.off, s.off_lv, s.own_tg, s.own_graph,
                    str(key)])
            feeder_secs[plan["dn"]] = (fkeys, secs)
        zentr.append(keys + [
            c["name"], c["dnzp"], fmt(c["ener_stor"], 3), fmt(c["tg"], 2),
            str(c["unom"]), num(c["umax"]), num(c["umin"]), num(c["k_zapol"]),
            num(c["k_for"]), num(c["k_min"]), str(c["tip_ras"]),
            str(c["nom_graf"]), str(c["TKZ"])])
    for dn in NET04:
        fkeys, secs = feeder_secs[dn]
        tps = [s for s in secs if s.kind == "2" and s.off == "0"
               and s.off_lv == "0" and s.bal == "0"]
        for nlin, ln in enumerate(net04_rows(dn, tps), start=1):
            (tp_no, nazv, tip, kol, dl, dl3, dl1, f, d_n, d_r, kzap, tg, wp) = ln
            fider04.append(fkeys + [
                str(nlin), nazv, str(tp_no), str(tip), str(kol),
                fmt(dl, 3), fmt(dl3, 3), fmt(dl1, 3), str(f), fmt(d_n, 2),
                fmt(d_r, 2), fmt(kzap, 2), fmt(tg, 2), fmt(wp, 3)])
    for (dn, nlin), rows in SECTIONS04.items():
        fkeys, _ = feeder_secs[dn]
        for key, r in enumerate(rows, start=1):
            name, a, b, brand, brand0, dl, tip, wa, wb, wc, otkl = r
            uch_04.append(fkeys + [str(nlin), name, str(a), str(b), brand,
                                   brand0, str(dl), tip, str(wa), str(wb),
                                   str(wc), otkl, str(key)])
    return {
        "pes": pes, "res": res, "zentr": zentr, "fider": fider,
        "uch_fid": uch_fid, "fider04": fider04, "uch_04": uch_04,
        "kat_lin": kat_lin_rows(), "kat_tr": kat_tr_rows(),
        "grafiki": grafiki_rows(),
    }


# -------------------------------------------------------------- writing ---

def xml_escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;").replace('"', "&quot;"))


def table_text(base, rows):
    row_elem, root_elem, cols = TABLES[base]
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<%s created="%s" modeling_authority="%s">' % (root_elem, CREATED, AUTHORITY)]
    for row in rows:
        assert len(row) == len(cols), (base, row)
        attrs = " ".join('%s="%s"' % (c, xml_escape(v)) for c, v in zip(cols, row))
        out.append("  <%s %s/>" % (row_elem, attrs))
    out.append("</%s>" % root_elem)
    return "\n".join(out) + "\n"


def taskparam_text():
    params = [("korPn", "1.00"), ("period", str(PERIOD_INDEX)), ("year", str(YEAR)),
              ("temp", "-8.5"), ("kholi", "0.80"), ("balance", "0"),
              ("tranzit", "0"), ("Izol", "1"), ("Model", "demo")]
    attrs = " ".join('%s="%s"' % (k, xml_escape(v)) for k, v in params)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<TaskTool created="%s" modeling_authority="%s">\n'
            '  <Params %s/>\n'
            '</TaskTool>\n' % (CREATED, AUTHORITY, attrs))


# ---------------------------------------------------------- self-check ---

class CheckError(Exception):
    pass


def require(cond, message):
    if not cond:
        raise CheckError(message)


def read_back(folder, base):
    row_elem, root_elem, cols = TABLES[base]
    path = os.path.join(folder, base + ".xml")
    with open(path, "rb") as f:
        data = f.read()
    require(data.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n'),
            "%s: XML declaration" % base)
    require(not data.startswith(b"\xef\xbb\xbf"), "%s: byte-order mark" % base)
    root = ET.fromstring(data)
    require(root.tag == root_elem, "%s: root element %s" % (base, root.tag))
    require(list(root.attrib) == ["created", "modeling_authority"],
            "%s: root attributes" % base)
    rows = []
    for el in root:
        require(el.tag == row_elem, "%s: row element %s" % (base, el.tag))
        require(list(el.attrib) == cols, "%s: attribute order" % base)
        require(len(el) == 0 and not (el.text or "").strip(), "%s: empty rows" % base)
        rows.append([el.attrib[c] for c in cols])
    require(rows, "%s: empty table" % base)
    return rows


def check_tree(label, sections, kinds=None):
    """Radial tree from node 0: sections are (start, end, kind, off)."""
    seen_pairs = set()
    feeders_of = {}
    children = {}
    for a, b, kind, off in sections:
        require(a != b, "%s: section %d-%d repeats its node" % (label, a, b))
        pair = (a, b)
        if pair in seen_pairs:
            continue            # a parallel circuit of an earlier section
        require((b, a) not in seen_pairs, "%s: %d-%d reversed twice" % (label, a, b))
        seen_pairs.add(pair)
        feeders_of.setdefault(b, []).append(a)
        children.setdefault(a, []).append((b, kind, off))
    heads = [b for (a, b) in seen_pairs if a == 0]
    require(len(heads) == 1, "%s: %d head sections" % (label, len(heads)))
    for b, fs in feeders_of.items():
        require(len(fs) == 1, "%s: node %d fed twice (ring)" % (label, b))
        require(b > 0, "%s: node %d is a supply node" % (label, b))
    # every start node is reached from node 0
    reached = {0}
    queue = [0]
    while queue:
        n = queue.pop()
        for b, _, _ in children.get(n, []):
            require(b not in reached, "%s: ring at %d" % (label, b))
            reached.add(b)
            queue.append(b)
    nodes = set(feeders_of) | set(children)
    require(nodes == reached, "%s: unreached nodes %s" % (label, sorted(nodes - reached)))
    if kinds:
        for a, b, kind, off in sections:
            if off == "1":
                continue
            on_children = [c for c in children.get(b, []) if c[2] != "1"]
            if kind == "2":
                require(not children.get(b), "%s: section after transformer %d-%d" % (label, a, b))
            else:
                require(on_children, "%s: dead-end line %d-%d" % (label, a, b))
        # a switched-off section must not cut anything off
        for a, b, kind, off in sections:
            if off == "1":
                require(kind == "2" and not children.get(b),
                        "%s: switched-off section %d-%d feeds others" % (label, a, b))


def self_check(folder):
    t = {base: read_back(folder, base) for base in TABLES}
    ET.parse(os.path.join(folder, "taskparam.xml"))

    def index(rows, cols, keycols):
        pos = [cols.index(k) for k in keycols]
        keys = [tuple(r[p] for p in pos) for r in rows]
        require(len(keys) == len(set(keys)), "duplicate keys %s" % (keycols,))
        return set(keys)

    pes = index(t["pes"], ATTR_PES, ["npes"])
    res = index(t["res"], ATTR_RES, ["npes", "nres"])
    zps = index(t["zentr"], ATTR_ZP, ["npes", "nres", "nzp"])
    fids = index(t["fider"], ATTR_FID, ["npes", "nres", "nzp", "nfid"])
    lines04 = index(t["fider04"], ATTR_FID04, ["npes", "nres", "nzp", "nfid", "nlin"])
    index(t["uch_fid"], ATTR_UCH_FID, ["npes", "nres", "nzp", "nfid", "key"])
    index(t["uch_04"], ATTR_UCH04, ["npes", "nres", "nzp", "nfid", "nlin", "key"])
    for k in res:
        require(k[:1] in pes, "district %s without enterprise" % (k,))
    for k in zps:
        require(k[:2] in res, "centre %s without district" % (k,))
    for k in fids:
        require(k[:3] in zps, "feeder %s without centre" % (k,))
    for k in lines04:
        require(k[:4] in fids, "0.4 kV line %s without feeder" % (k,))
    for r in t["uch_fid"]:
        require(tuple(r[:4]) in fids, "section of unknown feeder %s" % (r[:4],))
    for r in t["uch_04"]:
        require(tuple(r[:5]) in lines04, "0.4 kV section of unknown line %s" % (r[:5],))

    wires = {r[0] for r in t["kat_lin"]}
    tr_unom = {r[0]: r[6] for r in t["kat_tr"]}
    tr_size = {r[0]: float(r[1]) for r in t["kat_tr"]}
    require(len(wires) == len(t["kat_lin"]), "repeated wire brand")
    require(len(tr_unom) == len(t["kat_tr"]), "repeated transformer brand")
    unom_of = {tuple(r[:3]): r[7] for r in t["zentr"]}
    graphs = {r[0] for r in t["grafiki"]}
    for r in t["grafiki"]:
        require(all(float(v) > 0 for v in r[1:]), "graph %s has zero hours" % r[0])
    for r in t["zentr"]:
        require(r[ATTR_ZP.index("nom_graf")] in graphs, "centre graph missing")
    for r in t["fider"]:
        require(r[ATTR_FID.index("nom_graf")] in graphs, "feeder graph missing")

    kinds_seen, parallel, off_seen = set(), [], []
    fider_col = {c: i for i, c in enumerate(ATTR_FID)}
    u = {c: i for i, c in enumerate(ATTR_UCH_FID)}
    for f in t["fider"]:
        fk = tuple(f[:4])
        rows = [r for r in t["uch_fid"] if tuple(r[:4]) == fk]
        label = "feeder " + f[fider_col["name"]]
        require(10 <= len(rows) <= 60, "%s: %d sections" % (label, len(rows)))
        secs = []
        pairs = {}
        total_s = 0.0
        kind1 = 0.0
        for r in rows:
            a, b = int(r[u["nyzln"]]), int(r[u["nyzlk"]])
            kind, brand, off = r[u["tip_el"]], r[u["kod_el"]], r[u["podkt"]]
            secs.append((a, b, kind, off))
            if kind == "2":
                require(tr_unom.get(brand) == unom_of[fk[:3]],
                        "%s: transformer %s not of the centre's voltage" % (label, brand))
                require(r[u["tip_nagr"]] in ("1", "2", "3"), "%s: load kind" % label)
                require(r[u["ind_tg"]] in ("0", "1") and r[u["ind_graf"]] in ("0", "1"),
                        "%s: flags" % label)
                if r[u["ind_graf"]] == "1":
                    require(r[u["tip_graf"]] in graphs, "%s: section graph" % label)
                kinds_seen.add(r[u["tip_nagr"]])
                total_s += tr_size[brand]
                if r[u["tip_nagr"]] == "1" and off == "0":
                    kind1 += float(r[u["nagr"]])
            else:
                require(brand in wires, "%s: unknown wire %s" % (label, brand))
                require(float(r[u["dl"]]) > 0, "%s: zero length" % label)
                pairs.setdefault((a, b), []).append(r)
            if off == "1":
                off_seen.append(label)
        for p, rs in pairs.items():
            if len(rs) > 1:
                parallel.append((label, p))
        check_tree(label, secs, kinds=True)
        enerp = float(f[fider_col["enerp"]])
        days = DAYS - int(f[fider_col["podkl"]])
        require(kind1 < enerp, "%s: energy-given loads exceed the feeder energy" % label)
        require(enerp / days / 24 < total_s * 0.5,
                "%s: mean load above half the transformer rating" % label)
    require(kinds_seen == {"1", "2", "3"}, "load kinds %s" % kinds_seen)
    require(len(parallel) == 1, "parallel pairs %s" % parallel)
    require(len(off_seen) == 1, "switched-off sections %s" % off_seen)

    c04 = {c: i for i, c in enumerate(ATTR_UCH04)}
    for lk in lines04:
        rows = [r for r in t["uch_04"] if tuple(r[:5]) == lk]
        if not rows:
            continue
        secs = [(int(r[c04["nyzln"]]), int(r[c04["nyzlk"]]), "1", r[c04["otkl"]])
                for r in rows]
        check_tree("0.4 kV line %s" % (lk,), secs)
        for r in rows:
            require(r[c04["kod_el"]] in wires and r[c04["kod_el0"]] in wires,
                    "0.4 kV brand missing")
            for ph in ("wa", "wb", "wc"):
                require(r[c04[ph]].isdigit(), "phase load not a whole number")
    f04 = {c: i for i, c in enumerate(ATTR_FID04)}
    for r in t["fider04"]:
        fk = tuple(r[:4])
        tps = {x[u["name"]] for x in t["uch_fid"]
               if tuple(x[:4]) == fk and x[u["tip_el"]] == "2"}
        require("ТП-" + r[f04["nomtp"]] in tps, "0.4 kV line from unknown TP")
        require(1 <= int(r[f04["nomtp"]]) <= 999, "TP number out of 1..999")
    return t


def summary(t):
    u = {c: i for i, c in enumerate(ATTR_UCH_FID)}
    size = {r[0]: float(r[1]) for r in t["kat_tr"]}
    lines = []
    for f in t["fider"]:
        rows = [r for r in t["uch_fid"] if r[:4] == f[:4]]
        trs = [r for r in rows if r[u["tip_el"]] == "2"]
        total_s = sum(size[r[u["kod_el"]]] for r in trs)
        days = DAYS - int(f[6])
        mean_kw = float(f[7]) * 1000.0 / days / 24
        lines.append("  %-32s %2d sections (%2d TP, %5.0f kVA), enerp %9s, "
                     "mean %5.0f kW (%2.0f %% of kVA)" %
                     (f[4], len(rows), len(trs), total_s, f[7], mean_kw,
                      100.0 * mean_kw / total_s))
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "demo")
    os.makedirs(folder, exist_ok=True)
    model = build_model()
    for base, rows in model.items():
        with open(os.path.join(folder, base + ".xml"), "w", encoding="utf-8",
                  newline="\n") as f:
            f.write(table_text(base, rows))
    with open(os.path.join(folder, "taskparam.xml"), "w", encoding="utf-8",
              newline="\n") as f:
        f.write(taskparam_text())
    try:
        t = self_check(folder)
    except CheckError as e:
        sys.stderr.write("demo check failed: %s\n" % e)
        return 1
    print("demo written to %s" % os.path.normpath(folder))
    print(summary(t))
    return 0


if __name__ == "__main__":
    sys.exit(main())
