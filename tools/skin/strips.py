#!/usr/bin/env python3
"""Writes the SVG sources of the repeated skin pieces into a folder.

The link buttons, the caption glyphs and the loading frames share one look each, so they are
made from templates here instead of being drawn one by one. Every state strip stacks its bands
top to bottom: normal, mouse over, pressed.

Usage: strips.py OUT_DIR   (writes OUT_DIR/<id>.svg for every piece listed in PIECES)
"""

import os
import sys

CJK = "WenQuanYi Micro Hei"
LATIN = "Liberation Sans"

# Link buttons: resource id -> (width, band height, label, subtitle, icon).
BUTTONS = {
    133: (127, 74, "官方首页", "HOME", "home"),
    130: (121, 74, "充值中心", "RECHARGE", "gem"),
    136: (121, 75, "游戏论坛", "FORUM", "bubble"),
    134: (127, 75, "客服中心", "SUPPORT", "headset"),
}

# Small icons centred on (0, 0), about 16 px across, drawn in the current colour.
ICONS = {
    "home": '<path d="M-7.5,0.5 L0,-7 L7.5,0.5" fill="none" stroke="currentColor" stroke-width="1.8"'
            ' stroke-linecap="round" stroke-linejoin="round"/>'
            '<path d="M-5,-1.5 V6.5 H5 V-1.5" fill="none" stroke="currentColor" stroke-width="1.6"'
            ' stroke-linejoin="round"/>'
            '<rect x="-1.6" y="2" width="3.2" height="4.5" fill="currentColor"/>',
    "gem": '<path d="M-7,-2.5 L-3.5,-6.5 H3.5 L7,-2.5 L0,7 Z" fill="currentColor" fill-opacity="0.3"'
           ' stroke="currentColor" stroke-width="1.5" stroke-linejoin="round"/>'
           '<path d="M-7,-2.5 H7 M-3.5,-6.5 L-2,-2.5 L0,7 L2,-2.5 L3.5,-6.5" fill="none"'
           ' stroke="currentColor" stroke-width="0.9" stroke-linejoin="round"/>',
    "bubble": '<path d="M-7,-5.5 Q-7,-7 -5.5,-7 H5.5 Q7,-7 7,-5.5 V2 Q7,3.5 5.5,3.5 H-1 L-5,7 V3.5'
              ' H-5.5 Q-7,3.5 -7,2 Z" fill="currentColor" fill-opacity="0.25" stroke="currentColor"'
              ' stroke-width="1.5" stroke-linejoin="round"/>'
              '<circle cx="-3.3" cy="-1.7" r="1.1" fill="currentColor"/>'
              '<circle cx="0" cy="-1.7" r="1.1" fill="currentColor"/>'
              '<circle cx="3.3" cy="-1.7" r="1.1" fill="currentColor"/>',
    "headset": '<path d="M-6,1.5 V-0.5 A6,6 0 0 1 6,-0.5 V1.5" fill="none" stroke="currentColor"'
               ' stroke-width="1.6" stroke-linecap="round"/>'
               '<rect x="-7.5" y="0" width="3.6" height="6" rx="1.3" fill="currentColor"/>'
               '<rect x="3.9" y="0" width="3.6" height="6" rx="1.3" fill="currentColor"/>'
               '<path d="M5.5,6 Q5.5,8.5 1.5,8.5" fill="none" stroke="currentColor" stroke-width="1.2"'
               ' stroke-linecap="round"/>',
}

# Per state colours of the buttons.
BUTTON_STATES = [
    dict(top="#232a5e", bottom="#0d102c", alpha=0.88, edge="#e7bf6a", edge_alpha=0.6,
         ring="#b8914a", icon="#f0cd7c", label="#f3e9cc", sub="#8f98c8", glow=0.0, dx=0, dy=0),
    dict(top="#41479a", bottom="#1b1f52", alpha=0.94, edge="#ffe6a6", edge_alpha=1.0,
         ring="#ffd98a", icon="#fff3cf", label="#ffffff", sub="#ffe2a0", glow=0.75, dx=0, dy=0),
    dict(top="#07091c", bottom="#161a3c", alpha=0.94, edge="#a8813f", edge_alpha=0.7,
         ring="#8a6a34", icon="#c9a35c", label="#cdbb8e", sub="#656c93", glow=0.0, dx=1, dy=1.5),
]


def svg(width, height, body, defs=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}"'
            f' viewBox="0 0 {width} {height}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')


def button_band(index, width, height, label, sub, icon, st):
    """One state of a link button: a rounded plate with a round icon, a label and a subtitle."""
    top = index * height
    x0, y0, w, h = 8.5, 12.5, width - 17, 46
    cy = y0 + h / 2
    group_w = 26 + 7 + 60
    gx = width / 2 - group_w / 2
    g = f'g{index}'
    parts = [f'<g transform="translate({st["dx"]},{top + st["dy"]})">']
    if st["glow"]:
        parts.append(f'<rect x="{x0}" y="{y0}" width="{w}" height="{h}" rx="9" fill="none"'
                     f' stroke="#ffcf6a" stroke-width="3" opacity="{st["glow"]}" filter="url(#glow)"/>')
    parts.append(f'<rect x="{x0}" y="{y0}" width="{w}" height="{h}" rx="9" fill="url(#{g})"'
                 f' fill-opacity="{st["alpha"]}" stroke="{st["edge"]}" stroke-opacity="{st["edge_alpha"]}"/>')
    if index == 2:
        # Pressed: a dark inner edge along the top, as if the plate sank in.
        parts.append(f'<path d="M{x0 + 3},{y0 + 2} H{x0 + w - 3}" stroke="#000" stroke-width="2"'
                     f' stroke-opacity="0.5"/>')
    else:
        # A thin sheen along the top edge.
        parts.append(f'<path d="M{x0 + 9},{y0 + 1.2} H{x0 + w - 9}" stroke="#ffffff" stroke-width="1"'
                     f' stroke-opacity="{0.45 if st["glow"] else 0.18}"/>')
    ix = gx + 13
    if st["glow"]:
        parts.append(f'<circle cx="{ix}" cy="{cy}" r="15" fill="#7fe0ff" opacity="0.45" filter="url(#glow)"/>')
    parts.append(f'<circle cx="{ix}" cy="{cy}" r="13" fill="#070920" fill-opacity="0.85"'
                 f' stroke="{st["ring"]}" stroke-width="1.4"/>')
    parts.append(f'<g transform="translate({ix},{cy})" color="{st["icon"]}">{ICONS[icon]}</g>')
    tx = gx + 33
    parts.append(f'<text x="{tx}" y="{cy + 1.5}" font-family="{CJK}" font-size="15" fill="{st["label"]}"'
                 f' stroke="#05060f" stroke-width="2" stroke-opacity="0.6" paint-order="stroke"'
                 f' letter-spacing="0.2">{label}</text>')
    parts.append(f'<text x="{tx + 0.5}" y="{cy + 13}" font-family="{LATIN}" font-size="7.5"'
                 f' font-weight="bold" letter-spacing="1.6" fill="{st["sub"]}">{sub}</text>')
    parts.append('</g>')
    grad = (f'<linearGradient id="{g}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{st["top"]}"/><stop offset="1" stop-color="{st["bottom"]}"/>'
            f'</linearGradient>')
    return grad, "\n".join(parts)


def button(width, height, label, sub, icon):
    defs = ['<filter id="glow" x="-30%" y="-60%" width="160%" height="220%">'
            '<feGaussianBlur stdDeviation="2.5"/></filter>']
    body = []
    for i, st in enumerate(BUTTON_STATES):
        d, b = button_band(i, width, height, label, sub, icon, st)
        defs.append(d)
        body.append(b)
    return svg(width, height * 3, "\n".join(body), "".join(defs))


# Caption glyphs, 15x16 per band.
GLYPHS = {
    132: '<path d="M4.2,4.7 L10.8,11.3 M10.8,4.7 L4.2,11.3" stroke-linecap="round"/>',
    135: '<path d="M4,12 H11" stroke-linecap="butt"/>',
}
GLYPH_STATES = {
    132: [("#dfe2f0", None, 0, 0), ("#ff5c4a", "#ff2a10", 0, 0), ("#a8302a", None, 1, 1)],
    135: [("#dfe2f0", None, 0, 0), ("#ffffff", "#7fe0ff", 0, 0), ("#7f86a8", None, 1, 1)],
}


def glyph(rid):
    shape = GLYPHS[rid]
    body = []
    for i, (colour, glow, dx, dy) in enumerate(GLYPH_STATES[rid]):
        body.append(f'<g transform="translate({dx},{i * 16 + dy})" fill="none">')
        if glow:
            body.append(f'<g stroke="{glow}" stroke-width="4" opacity="0.7" filter="url(#glow)">{shape}</g>')
        body.append(f'<g stroke="#000" stroke-width="3.6" stroke-opacity="0.45">{shape}</g>')
        body.append(f'<g stroke="{colour}" stroke-width="2">{shape}</g>')
        body.append('</g>')
    defs = ('<filter id="glow" x="-50%" y="-50%" width="200%" height="200%">'
            '<feGaussianBlur stdDeviation="1.2"/></filter>')
    return svg(15, 48, "\n".join(body), defs)


def loading(frame, frames=4):
    """One frame of the loading label: text with four dots, and a bar with a moving highlight."""
    w, h = 193, 25
    bx, by, bw, bh = 6, 16.5, 181, 5
    centre = bx + (frame + 0.5) * bw / frames
    defs = (f'<clipPath id="bar"><rect x="{bx}" y="{by}" width="{bw}" height="{bh}" rx="2.5"/></clipPath>'
            '<filter id="glow" x="-20%" y="-200%" width="140%" height="500%">'
            '<feGaussianBlur stdDeviation="2"/></filter>'
            f'<linearGradient id="comet" gradientUnits="userSpaceOnUse" x1="{centre - 36}" y1="0"'
            f' x2="{centre + 36}" y2="0">'
            '<stop offset="0" stop-color="#3fa8ff" stop-opacity="0"/>'
            '<stop offset="0.55" stop-color="#7fe0ff" stop-opacity="0.9"/>'
            '<stop offset="0.8" stop-color="#ffffff"/>'
            '<stop offset="1" stop-color="#7fe0ff" stop-opacity="0"/></linearGradient>')
    parts = [
        f'<rect x="{bx}" y="{by}" width="{bw}" height="{bh}" rx="2.5" fill="#060818" fill-opacity="0.85"'
        f' stroke="#e7bf6a" stroke-opacity="0.55" stroke-width="0.8"/>',
        f'<ellipse cx="{centre + 10}" cy="{by + bh / 2}" rx="26" ry="3.5" fill="#7fe0ff" opacity="0.55"'
        f' filter="url(#glow)"/>',
        f'<g clip-path="url(#bar)"><rect x="{centre - 36}" y="{by}" width="72" height="{bh}"'
        f' fill="url(#comet)"/></g>',
        f'<path d="M{bx - 4},{by + bh / 2} l3,-3 l3,3 l-3,3 Z M{bx + bw + 4},{by + bh / 2} l-3,-3 l-3,3 l3,3 Z"'
        f' fill="#f0c770"/>',
        f'<text x="69" y="12" font-family="{CJK}" font-size="12" fill="#efe6c8" stroke="#05060f"'
        f' stroke-width="2" stroke-opacity="0.6" paint-order="stroke">正在加载</text>',
    ]
    for i in range(frames):
        lit = i <= frame
        parts.append(f'<circle cx="{120 + i * 5}" cy="9.5" r="1.3" fill="{"#ffe2a0" if lit else "#5a6088"}"/>')
    return svg(w, h, "\n".join(parts), defs)


def pieces():
    out = {}
    for rid, (w, h, label, sub, icon) in BUTTONS.items():
        out[rid] = button(w, h, label, sub, icon)
    for rid in GLYPHS:
        out[rid] = glyph(rid)
    for i in range(4):
        out[151 + i] = loading(i)
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: strips.py OUT_DIR")
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for rid, text in pieces().items():
        with open(os.path.join(out_dir, f"{rid}.svg"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
