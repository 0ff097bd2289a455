#!/usr/bin/env python3
"""Draws the program's icon artwork as SVG text: the six built-in icon sets and
the file-type pictures, built from one table of stroke glyphs on a 24-unit
grid and styled per set, and the design-system shell's own line icons. Run it
after changing a glyph; it rewrites every file under assets/icons/ but this
script.

<set>/<size>/<file>.svg      SVG pictures embedded as they are
<set>/raster/<size>/<stem>.svg  artwork the build renders to <size>/<stem>.png
"""
import math, os, shutil

HERE = os.path.dirname(os.path.abspath(__file__))
NS = 'xmlns="http://www.w3.org/2000/svg"'


def gear():
    pts = []
    for i in range(16):
        a = math.pi * 2 * i / 16 - math.pi / 16
        r = 9 if i % 2 == 0 else 6.8
        for da in (-0.13, 0.13):
            pts.append((12 + r * math.cos(a + da), 12 + r * math.sin(a + da)))
    d = 'M' + 'L'.join(f'{x:.2f} {y:.2f}' for x, y in pts) + 'z'
    return f'<path d="{d}"/><circle cx="12" cy="12" r="3"/>'


PAGE = '<path d="M6 3h8l4 4v14H6z"/><path d="M14 3v4h4"/>'
BIN = '<path d="M4 7h16M9 7V4.5h6V7M6 7l1 13h10l1-13"/>'
SQUARES = '<rect x="8" y="8" width="13" height="13" rx="2"/><path d="M4 16V5a1 1 0 0 1 1-1h11"/>'
MAGNET = '<path d="M5 3h4v9a3 3 0 0 0 6 0V3h4v9a7 7 0 0 1-14 0z"/><path d="M5 7h4M15 7h4"/>'
FOLDER = '<path d="M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z"/>'
CHECK_CIRCLE = '<circle cx="12" cy="12" r="9"/><path d="M8 12.5l3 3 5-6"/>'
CROSS = '<path d="M6 6l12 12M18 6 6 18"/>'

# The 53 icon ids, their glyphs and the hue their colour pictures take.
GLYPHS = {
    'tb-add-url': ('<path d="M12 5v14M5 12h14"/>', '#3f9a5f'),
    'tb-add-torrent': (MAGNET, '#8a4fc4'),
    'tb-resume': ('<circle cx="12" cy="12" r="9"/><path d="M12 7v9M8.5 12.5 12 16l3.5-3.5"/>', '#2f7fd0'),
    'tb-stop': ('<circle cx="12" cy="12" r="9"/><rect x="9" y="9" width="6" height="6" rx="1.5"/>', '#c9453b'),
    'tb-stop-all': ('<path d="M8 13V6.5a1.5 1.5 0 0 1 3 0V12M11 11V5a1.5 1.5 0 0 1 3 0v6M14 11V6a1.5 1.5 0 0 1 3 0v7c0 4-2.5 7-6 7-3 0-4.5-2-6-4.5l-2-3.5a1.5 1.5 0 0 1 2.5-1.5L8 14"/>', '#c9453b'),
    'tb-delete': (BIN + '<path d="M10 11v6M14 11v6"/>', '#7a7f87'),
    'tb-delete-completed': (BIN + '<path d="M9 13.5l2 2 4-4"/>', '#c2457f'),
    'tb-options': (gear(), '#5a67b8'),
    'tb-scheduler': ('<circle cx="12" cy="13" r="7.5"/><path d="M5 3.5 2.5 6M19 3.5 21.5 6M9 13l2 2 4-4"/>', '#9a62c8'),
    'tb-start-queue': (SQUARES + '<path d="M14.5 10.5v7M11.5 14.5l3 3 3-3"/>', '#3d86d6'),
    'tb-stop-queue': (SQUARES + '<rect x="12" y="12" width="5" height="5" rx="1"/>', '#b8507c'),
    'cat-all': ('<path d="M12 3v11M7.5 9.5 12 14l4.5-4.5M4 15v4a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-4"/>', '#2f7fd0'),
    'cat-compressed': ('<path d="M4 8h16v12H4zM3 4h18v4H3zM10 12h4"/>', '#a0722a'),
    'cat-documents': (PAGE + '<path d="M9 12h6M9 15h6M9 18h4"/>', '#2f6fbf'),
    'cat-music': ('<path d="M9 18V5l11-2v13"/><circle cx="6" cy="18" r="3"/><circle cx="17" cy="16" r="3"/>', '#e07b1f'),
    'cat-programs': ('<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 8.5h18M6 6.25h.01M8.5 6.25h.01M8 13l2.5 2L8 17M12.5 17H16"/>', '#4d5a6a'),
    'cat-video': ('<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M10 9.5v5l4.5-2.5z"/>', '#c8372d'),
    'cat-torrents': ('<circle cx="12" cy="5.5" r="2.5"/><circle cx="5.5" cy="17.5" r="2.5"/><circle cx="18.5" cy="17.5" r="2.5"/><path d="M10.8 7.7 6.7 15.3M13.2 7.7l4.1 7.6M8 17.5h8"/>', '#6a46b8'),
    'cat-unfinished': ('<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>', '#d98b15'),
    'cat-finished': (CHECK_CIRCLE, '#2f9a4f'),
    'cat-queues': ('<path d="M4 6h16M4 12h16M4 18h10"/>', '#3d86d6'),
    'cat-folder': (FOLDER, '#c9912e'),
    'cat-folder-open': ('<path d="M3 18V6a1 1 0 0 1 1-1h5l2 2h7a1 1 0 0 1 1 1v2"/><path d="M3 18l3-8h16l-3 8z"/>', '#c9912e'),
    'misc-emblem-ok': ('<path d="M5 12.5l4.5 4.5L19 7"/>', '#2f9a4f'),
    'misc-up': ('<path d="M12 19V5M6 11l6-6 6 6"/>', '#3d86d6'),
    'misc-down': ('<path d="M12 5v14M6 13l6 6 6-6"/>', '#3d86d6'),
    'misc-remove': (CROSS, '#c9453b'),
    'ft-generic': (PAGE, '#7a7f87'),
    'ft-archive': (PAGE + '<path d="M11 3v2M13 5v2M11 7v2M13 9v2M11 12h2v3h-2z"/>', '#a0722a'),
    'ft-audio': (PAGE + '<path d="M11 17.5v-6l4-1v6"/><circle cx="9.75" cy="17.5" r="1.25"/><circle cx="13.75" cy="16.5" r="1.25"/>', '#e07b1f'),
    'ft-video': (PAGE + '<path d="M10 11v6l5-3z"/>', '#c8372d'),
    'ft-image': (PAGE + '<circle cx="10" cy="10.5" r="1.25"/><path d="M8.5 18l2.5-3.5 1.75 2 1.5-1.5 2 3z"/>', '#3f9a5f'),
    'ft-document': (PAGE + '<path d="M9 12h6M9 15h6M9 18h6"/>', '#2f6fbf'),
    'ft-pdf': (PAGE + '<path d="M9 18.5c2.5-3 3.5-6.5 2.5-7.5s-2 1.5.5 4.5 4.5 3 4.5 2-3-1.5-7.5 1"/>', '#c8372d'),
    'ft-spreadsheet': (PAGE + '<path d="M8.5 11h7v7h-7zM8.5 14.5h7M12 11v7"/>', '#2f9a4f'),
    'ft-presentation': (PAGE + '<path d="M9 18v-3M12 18v-6M15 18v-4"/>', '#d9641f'),
    'ft-text': (PAGE + '<path d="M9 11h4M9 14h6M9 17h3"/>', '#5b6470'),
    'ft-code': (PAGE + '<path d="M10.5 11.5l-2 2.75 2 2.75M13.5 11.5l2 2.75-2 2.75"/>', '#6a46b8'),
    'ft-executable': ('<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 9h18M7 12.5l2.5 2-2.5 2M11.5 16.5H15"/>', '#4d5a6a'),
    'ft-disk-image': ('<circle cx="12" cy="12" r="9"/><circle cx="12" cy="12" r="2.5"/><path d="M7 12a5 5 0 0 1 5-5"/>', '#5a67b8'),
    'ft-font': (PAGE + '<path d="M9.25 18.5 12 10.5l2.75 8M10.2 16h3.6"/>', '#4d5a6a'),
    'ft-torrent': (PAGE + '<path d="M12 10v7.5M9.25 15 12 17.75 14.75 15"/>', '#6a46b8'),
    'st-complete': (CHECK_CIRCLE, '#2f9a4f'),
    'st-downloading': ('<path d="M12 4v13M6 11l6 6 6-6M5 20.5h14"/>', '#2f7fd0'),
    'st-paused': ('<path d="M9 6v12M15 6v12"/>', '#d98b15'),
    'st-queued': ('<path d="M7 3h10M7 21h10M8 3c0 5 4 6 4 9s-4 4-4 9M16 3c0 5-4 6-4 9s4 4 4 9"/>', '#7a7f87'),
    'st-error': ('<circle cx="12" cy="12" r="9"/><path d="M12 7v6.5M12 16.75v.01"/>', '#c9453b'),
    'st-seeding': ('<path d="M12 20V7M6 13l6-6 6 6M5 3.5h14"/>', '#2f9a4f'),
    'ui-minimize': ('<path d="M5 17h14"/>', '#5b6470'),
    'ui-maximize': ('<rect x="5" y="5" width="14" height="14" rx="1"/>', '#5b6470'),
    'ui-restore': ('<rect x="5" y="9" width="10" height="10" rx="1"/><path d="M9 9V6a1 1 0 0 1 1-1h8a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1h-3"/>', '#5b6470'),
    'ui-close': (CROSS, '#c9453b'),
    'ui-to-tray': ('<path d="M12 4v10M8 10l4 4 4-4M4 14v5a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-5"/>', '#5b6470'),
}
assert len(GLYPHS) == 53
CAPTION = ['ui-minimize', 'ui-maximize', 'ui-restore', 'ui-close']
TB = [i for i in GLYPHS if i.startswith('tb-')]
MISC = [i for i in GLYPHS if i.startswith('misc-')]
ST = [i for i in GLYPHS if i.startswith('st-')]
FT = [i for i in GLYPHS if i.startswith('ft-')]


def mix(hexa, hexb, t):
    a = [int(hexa[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(hexb[i:i + 2], 16) for i in (1, 3, 5)]
    return '#' + ''.join(f'{round(x + (y - x) * t):02x}' for x, y in zip(a, b))


def svg(view, size, body, root=' fill="none"'):
    return f'<svg {NS} width="{size}" height="{size}" viewBox="0 0 {view} {view}"{root}>{body}</svg>\n'


def strokes(glyph, colour, width, scale=1.0, extra=''):
    t = '' if scale == 1.0 else f' transform="scale({scale:g})"'
    return (f'<g{t} stroke="{colour}" stroke-width="{width:g}" stroke-linecap="round" '
            f'stroke-linejoin="round"{extra}>{glyph}</g>')


# Each style draws one id at one slot size. Mono styles draw in one neutral
# colour the painter rewrites to the tint.
def metro(i, size):
    # 16-unit box at 16, 24 at 24; a 20-unit box for the three wider pictures.
    view = 24 if size == 24 else (20 if i in ('cat-programs', 'ft-executable', 'tb-delete-completed') else 16)
    return svg(view, size, strokes(GLYPHS[i][0], '#ffffff', 2.0 if size == 16 else 1.6, view / 24))


def adwaita_symbolic(i, size):
    return svg(16, 16, strokes(GLYPHS[i][0], '#2e3434' if i in ('ft-disk-image', 'ui-restore') else '#2e3436',
                               2.0, 16 / 24) + ('<circle cx="13" cy="3" r="2.5" fill="#f57900"/>' if i == 'st-queued' else ''))


def adwaita_colour(i, size):
    hue = GLYPHS[i][1]
    view = 128 if size == 24 else 24
    k = view / 24
    defs = (f'<defs><linearGradient id="f" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{mix(hue, "#ffffff", .35)}"/>'
            f'<stop offset="1" stop-color="{hue}"/></linearGradient></defs>')
    back = f'<g transform="scale({k:g})"><rect x="1.5" y="1.5" width="21" height="21" rx="5" fill="url(#f)"/></g>'
    return svg(view, size, defs + back + strokes(GLYPHS[i][0], '#ffffff', 1.6 if size > 16 else 2.0, k * 0.8,
                                                 '') .replace('<g transform', f'<g transform="translate({2.4 * k:g} {2.4 * k:g})"><g transform', 1) + '</g>')


def breeze(i, size):
    view = 16 if size == 16 else 22
    style = '<style>.ColorScheme-Text{color:#232629}</style>'
    mark = ''
    if i in ('tb-resume', 'st-downloading', 'cat-unfinished'):
        mark = f'<circle cx="{view - 3}" cy="{view - 3}" r="2" fill="#3daee9"/>'
    elif i in ('st-complete', 'cat-finished', 'misc-emblem-ok'):
        mark = f'<circle cx="{view - 3}" cy="{view - 3}" r="2" fill="#27ae60"/>'
    elif i == 'st-error':
        mark = f'<circle cx="{view - 3}" cy="{view - 3}" r="2" fill="#da4453"/>'
    return svg(view, size, style + strokes(GLYPHS[i][0], 'currentColor', 1.5 if size > 16 else 1.75, view / 24,
                                           ' class="ColorScheme-Text"') + mark)


def breeze_colour(i, size):
    hue = GLYPHS[i][1]
    view = 16 if size == 16 else 32
    k = view / 24
    tile = f'<rect x="{k:g}" y="{k:g}" width="{22 * k:g}" height="{22 * k:g}" rx="{3 * k:g}" fill="{hue}"/>'
    return svg(view, size, tile + f'<g transform="translate({2.4 * k:g} {2.4 * k:g})">' +
               strokes(GLYPHS[i][0], '#fcfcfc', 1.8 if size > 16 else 2.2, k * 0.8) + '</g>')


# The three glossy sets: a tile in the icon's hue with a highlight, the glyph
# in white over it. Drawn at each size the set holds, rendered to PNG.
def glossy(kind):
    def draw(i, size):
        hue = GLYPHS[i][1]
        light, dark = mix(hue, '#ffffff', .45), mix(hue, '#000000', .35)
        if kind == 'luna':
            shape = '<rect x="1.5" y="1.5" width="21" height="21" rx="4"'
            shine = '<path d="M3 8c0-3 1.5-5 5-5h8c3.5 0 5 2 5 5-6-1.5-12-1.5-18 0z" fill="#ffffff" fill-opacity=".35"/>'
            grad = f'<stop offset="0" stop-color="{light}"/><stop offset="1" stop-color="{dark}"/>'
        elif kind == 'aero':
            shape = '<rect x="1.5" y="1.5" width="21" height="21" rx="6"'
            shine = '<ellipse cx="12" cy="6.5" rx="9" ry="4.5" fill="#ffffff" fill-opacity=".45"/>'
            grad = f'<stop offset="0" stop-color="{light}"/><stop offset=".5" stop-color="{hue}"/><stop offset="1" stop-color="{light}"/>'
        else:
            shape = '<circle cx="12" cy="12" r="10.5"'
            shine = '<ellipse cx="12" cy="7" rx="7.5" ry="4.5" fill="#ffffff" fill-opacity=".6"/>'
            grad = f'<stop offset="0" stop-color="{dark}"/><stop offset=".6" stop-color="{hue}"/><stop offset="1" stop-color="{light}"/>'
        defs = f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">{grad}</linearGradient></defs>'
        k = size / 24
        body = (f'<g transform="scale({k:g})">{shape} fill="url(#g)" stroke="{dark}" stroke-width="1"/>{shine}'
                f'<g transform="translate(3.6 3.6)">' + strokes(GLYPHS[i][0], '#ffffff', 2.2 if size <= 16 else 1.8, 0.7)
                + '</g></g>')
        return svg(size, size, defs + body)
    return draw


def tray_symbolic(size):
    k = size / 24
    return svg(size, size, strokes(GLYPHS['ui-to-tray'][0], '#000000', 2.0 if size <= 16 else 1.6, k))


SETS = {}


def put(set_name, size, name, text, raster=False):
    SETS.setdefault(set_name, []).append((size, name, text, raster))


def build_sets():
    # metro: mono SVG at 16 and 24; a few pictures shared between ids.
    metro_share = {'cat-finished': 'cat-all', 'cat-folder': 'cat-all', 'ft-document': 'cat-documents',
                   'ft-audio': 'cat-music', 'ft-executable': 'cat-programs', 'tb-add-torrent': 'cat-torrents',
                   'ft-video': 'cat-video', 'st-complete': 'misc-emblem-ok', 'ui-close': 'misc-remove'}
    for i in GLYPHS:
        if i == 'ui-to-tray':
            continue
        for size in ((16,) if i in ('ft-disk-image', 'tb-start-queue') else (16, 24)):
            put('metro', size, i + '.svg', metro(metro_share.get(i, i), size))
    for set_name in ('metro', 'adwaita', 'breeze'):
        for size in (16, 24, 32, 48):
            put(set_name, size, 'ui-to-tray-symbolic.png', tray_symbolic(size), raster=True)

    # adwaita: symbolic SVG pictures, colour pictures for categories and types.
    ad_sym = TB + MISC + ST + CAPTION + ['cat-queues', 'cat-folder-open']
    ad_share = {'tb-stop-queue': 'tb-stop', 'st-downloading': 'misc-down', 'st-complete': 'misc-emblem-ok',
                'st-seeding': 'misc-up', 'cat-finished': 'cat-all', 'cat-folder': 'cat-all',
                'ft-archive': 'cat-compressed', 'ft-document': 'cat-documents', 'ft-audio': 'cat-music',
                'ft-executable': 'cat-programs', 'ft-video': 'cat-video'}
    ad_colour = ['cat-all', 'cat-compressed', 'cat-documents', 'cat-music', 'cat-programs', 'cat-video',
                 'cat-torrents', 'cat-unfinished', 'cat-finished', 'cat-folder', 'ft-generic', 'ft-archive',
                 'ft-audio', 'ft-video', 'ft-image', 'ft-document', 'ft-spreadsheet', 'ft-presentation', 'ft-text',
                 'ft-code', 'ft-executable', 'ft-font']
    for i in ad_sym:
        pic = adwaita_symbolic(ad_share.get(i, i), 16)
        for size in (16, 24):
            put('adwaita', size, i + '-symbolic.svg', pic)
    for i in ad_colour:
        put('adwaita', 16, i + '.png', adwaita_colour(ad_share.get(i, i), 16), raster=True)
        put('adwaita', 24, i + '.svg', adwaita_colour(ad_share.get(i, i), 24))
    put('adwaita', 16, 'ft-disk-image-symbolic.svg', adwaita_symbolic('ft-disk-image', 16))
    put('adwaita', 24, 'ft-disk-image.svg', adwaita_colour('ft-disk-image', 24))
    for i in ('ft-pdf', 'ft-torrent'):
        for size in (16, 24, 32, 48):
            put('adwaita', size, i + '.png', glossy('luna')(i, size).replace('rx="4"', 'rx="2"'), raster=True)

    # breeze: symbolic pictures in currentColor, colour ones for file types.
    br_sym = ['tb-add-url', 'tb-resume', 'tb-stop', 'tb-delete-completed', 'tb-options', 'tb-scheduler', 'cat-all',
              'cat-unfinished', 'cat-finished', 'cat-queues', 'cat-folder', 'cat-folder-open'] + ST + \
             ['misc-emblem-ok', 'misc-up', 'misc-down'] + CAPTION
    br_24only = ['tb-add-torrent', 'tb-stop-all', 'tb-start-queue', 'tb-stop-queue']
    br_colour = ['tb-delete', 'misc-remove', 'cat-compressed', 'cat-documents', 'cat-music', 'cat-video',
                 'cat-torrents'] + [i for i in FT if i not in ('ft-pdf', 'ft-executable', 'ft-disk-image')]
    br_share16 = {'cat-finished': 'cat-all', 'cat-folder': 'cat-all', 'ft-archive': 'cat-compressed',
                  'ft-document': 'cat-documents', 'ft-audio': 'cat-music', 'ft-executable': 'cat-programs',
                  'ft-torrent': 'cat-torrents', 'ft-video': 'cat-video', 'ui-minimize': 'misc-down',
                  'st-seeding': 'misc-up', 'ui-maximize': 'misc-up'}
    br_share24 = {k: v for k, v in br_share16.items() if k not in ('ui-minimize', 'ui-maximize')}
    br_share24['tb-stop-queue'] = 'tb-stop-all'
    for size, share in ((16, br_share16), (24, br_share24)):
        for i in br_sym:
            put('breeze', size, i + '-symbolic.svg', breeze(share.get(i, i), size))
        for i in br_colour:
            put('breeze', size, i + '.svg', breeze_colour(share.get(i, i), size))
        for i in ('cat-programs', 'ft-executable', 'ft-disk-image'):
            pic = breeze(share.get(i, i), 16) if size == 16 else breeze_colour(share.get(i, i), 24)
            put('breeze', size, i + ('-symbolic.svg' if size == 16 else '.svg'), pic)
    for i in br_24only:
        put('breeze', 24, i + '-symbolic.svg', breeze(br_share24.get(i, i), 24))
    for size in (16, 24, 32, 48):
        put('breeze', size, 'ft-pdf.png', breeze_colour('ft-pdf', 24).replace('width="24" height="24"',
                                                                             f'width="{size}" height="{size}"'),
            raster=True)

    for kind in ('luna', 'aero', 'aqua'):
        for i in GLYPHS:
            if i in CAPTION:
                continue
            for size in (16, 24, 32, 48):
                put(kind, size, i + '.png', glossy(kind)(i, size), raster=True)


# File-type pictures under freedesktop names: 48-unit artwork.
FILE_TYPES = {
    'application-certificate': ('page', '<circle cx="12" cy="11" r="3.5"/><path d="M10 14l-1 5 3-1.5 3 1.5-1-5"/>', '#c4a000'),
    'application-x-executable': ('plain', GLYPHS['ft-executable'][0], '#555753'),
    'audio-x-generic': ('page', '<path d="M11 17.5v-8l4-1v7"/><circle cx="9.5" cy="17.5" r="1.5"/><circle cx="13.5" cy="15.5" r="1.5"/>', '#f57900'),
    'computer': ('plain', '<rect x="3" y="4" width="18" height="12" rx="1.5"/><path d="M9 20h6M12 16v4"/>', '#555753'),
    'folder': ('folder', '', '#c17d11'),
    'folder-open': ('folder-open', '', '#c17d11'),
    'font-x-generic': ('page', '<path d="M9 18.5 12 10l3 8.5M10 16h4"/>', '#2e3436'),
    'image-x-generic': ('page', '<circle cx="10" cy="10.5" r="1.25"/><path d="M8 18l2.75-4 2 2.25 1.5-1.5 2 3.25z"/>', '#4e9a06'),
    'media-optical': ('plain', GLYPHS['ft-disk-image'][0], '#75507b'),
    'network-workgroup': ('plain', '<circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c-3 3-3 15 0 18M12 3c3 3 3 15 0 18"/>', '#3465a4'),
    'package-x-generic': ('plain', GLYPHS['cat-compressed'][0], '#8f5902'),
    'text-html': ('page', '<circle cx="12" cy="14" r="4.5"/><path d="M7.5 14h9M12 9.5c-1.5 1.5-1.5 7.5 0 9M12 9.5c1.5 1.5 1.5 7.5 0 9"/>', '#3465a4'),
    'text-x-generic': ('page', '<path d="M9 11h6M9 13.5h6M9 16h6M9 18.5h4"/>', '#555753'),
    'text-x-script': ('page', '<path d="M9 12l2.5 2.25L9 16.5M12.5 17.5H15"/>', '#2e3436'),
    'video-x-generic': ('plain', GLYPHS['cat-video'][0], '#cc0000'),
    'x-office-address-book': ('plain', '<rect x="5" y="3" width="14" height="18" rx="1.5"/><circle cx="12" cy="10" r="2.5"/><path d="M8 17c.5-2.5 2-3.5 4-3.5s3.5 1 4 3.5M3.5 7h3M3.5 12h3M3.5 17h3"/>', '#c17d11'),
    'x-office-calendar': ('plain', '<rect x="3.5" y="5" width="17" height="15" rx="1.5"/><path d="M3.5 9.5h17M8 3v4M16 3v4M7.5 13h2M11 13h2M14.5 13h2M7.5 16.5h2M11 16.5h2"/>', '#cc0000'),
    'x-office-document': ('page', '<path d="M9 11h6M9 13.5h6M9 16h6M9 18.5h4"/>', '#3465a4'),
    'x-office-document-template': ('template', '<path d="M9 11h6M9 13.5h6M9 16h6M9 18.5h4"/>', '#3465a4'),
    'x-office-drawing': ('page', '<circle cx="10.5" cy="12" r="2.5"/><path d="M12 18.5l3-5 3 5z"/>', '#75507b'),
    'x-office-drawing-template': ('template', '<circle cx="10.5" cy="12" r="2.5"/><path d="M12 18.5l3-5 3 5z"/>', '#75507b'),
    'x-office-presentation': ('page', '<path d="M8.5 11h7v5h-7zM12 16v2.5"/>', '#ce5c00'),
    'x-office-presentation-template': ('template', '<path d="M8.5 11h7v5h-7zM12 16v2.5"/>', '#ce5c00'),
    'x-office-spreadsheet': ('page', GLYPHS['ft-spreadsheet'][0].replace(PAGE, ''), '#4e9a06'),
    'x-office-spreadsheet-template': ('template', GLYPHS['ft-spreadsheet'][0].replace(PAGE, ''), '#4e9a06'),
}
assert len(FILE_TYPES) == 25


def file_type(name, size):
    base, glyph, hue = FILE_TYPES[name]
    light = mix(hue, '#ffffff', .55)
    w = 1.5 if size >= 32 else 2.0
    if base in ('page', 'template'):
        dash = ' stroke-dasharray="2 1.5"' if base == 'template' else ''
        art = (f'<path d="M5.5 2.5h9l4.5 4.5v14.5h-13.5z" fill="#ffffff" stroke="#888a85" stroke-width="{w * .8:g}"'
               f' stroke-linejoin="round"{dash}/><path d="M14.5 2.5V7H19" fill="#eeeeec" stroke="#888a85" '
               f'stroke-width="{w * .8:g}" stroke-linejoin="round"/>' + strokes(glyph, hue, w))
    elif base == 'folder':
        art = (f'<path d="M2.5 5.5a1 1 0 0 1 1-1h5.5l2 2h9.5a1 1 0 0 1 1 1v11.5a1 1 0 0 1-1 1h-17a1 1 0 0 1-1-1z" '
               f'fill="{light}" stroke="{hue}" stroke-width="{w * .8:g}" stroke-linejoin="round"/>'
               f'<path d="M2.5 9.5h19" stroke="{hue}" stroke-width="{w * .6:g}"/>')
    elif base == 'folder-open':
        art = (f'<path d="M2.5 19.5V5.5a1 1 0 0 1 1-1h5.5l2 2h7.5a1 1 0 0 1 1 1v3" fill="{light}" stroke="{hue}" '
               f'stroke-width="{w * .8:g}" stroke-linejoin="round"/><path d="M2.5 19.5l3.5-9h16l-3.5 9z" fill="#fce94f" '
               f'fill-opacity=".8" stroke="{hue}" stroke-width="{w * .8:g}" stroke-linejoin="round"/>')
    else:
        art = (f'<g fill="{light}" fill-opacity=".35">{glyph}</g>' + strokes(glyph, hue, w))
    return svg(48, size, f'<g transform="scale(2)">{art}</g>')


# The fifteen 16-point menu images of menu rows and toolbars, drawn on the
# pixel grid in full colour.
FOLDER_BACK = '<path d="M1.5 3.5h5l1.5 1.5h6.5v8.5h-13z" fill="#e0a92e" stroke="#9a6d12"/>'
FOLDER_FRONT = ('<path d="M1.5 6.5h13v7h-13z" fill="#f9d466" stroke="#9a6d12"/>'
                '<path d="M2 7h12" stroke="#fde9a8"/>')
FOLDER16 = FOLDER_BACK + FOLDER_FRONT
PAGE16 = ('<path d="M3.5 1.5h6l3 3v10h-9z" fill="#fff" stroke="#8a8a8a" stroke-linejoin="round"/>'
          '<path d="M9.5 1.5v3h3z" fill="#dcdcdc" stroke="#8a8a8a" stroke-linejoin="round"/>')
ROUND = 'stroke-linecap="round" stroke-linejoin="round" fill="none"'
MENU_IMAGES = {
    'tick': (f'<path d="M2.5 8.5l3.5 3.5 7.5-8" stroke="#2c7418" stroke-width="3.4" {ROUND}/>'
             f'<path d="M2.5 8.5l3.5 3.5 7.5-8" stroke="#7ccf45" stroke-width="1.6" {ROUND}/>'),
    'folder': FOLDER16,
    'arrow_down': '<path d="M5.5 1.5h5v6.5h3l-5.5 6-5.5-6h3z" fill="#5d9be0" stroke="#1f5aa6" stroke-linejoin="round"/>'
                  '<path d="M6.5 2.5v6" stroke="#a9cdf3"/>',
    'cross': (f'<path d="M4 4l8 8M12 4l-8 8" stroke="#a11c1c" stroke-width="3.6" {ROUND}/>'
              f'<path d="M4 4l8 8M12 4l-8 8" stroke="#f06262" stroke-width="1.8" {ROUND}/>'),
    'folder_link': FOLDER16 + ('<rect x="8.5" y="8.5" width="7" height="7" fill="#fff" stroke="#1e5fb4"/>'
                               '<path d="M10.5 14v-1.5a2 2 0 0 1 2-2h0.5" stroke="#1e5fb4" stroke-width="1.4" fill="none"/>'
                               '<path d="M12.5 8.5l2.5 2-2.5 2z" fill="#1e5fb4"/>'),
    'folder_delete': FOLDER16 + (f'<path d="M9.5 8.5l5 5M14.5 8.5l-5 5" stroke="#8e1515" stroke-width="3" {ROUND}/>'
                                 f'<path d="M9.5 8.5l5 5M14.5 8.5l-5 5" stroke="#f06262" stroke-width="1.3" {ROUND}/>'),
    'arrow_up': '<path d="M5.5 14.5h5v-6.5h3l-5.5-6-5.5 6h3z" fill="#5d9be0" stroke="#1f5aa6" stroke-linejoin="round"/>'
                '<path d="M6.5 13.5v-6" stroke="#a9cdf3"/>',
    'folder_go': FOLDER16 + ('<path d="M8.5 9.5h3v-2l3.5 3.5-3.5 3.5v-2h-3z" fill="#5cb836" stroke="#2a7210" '
                             'stroke-linejoin="round"/>'),
    'page_white_stack': ''.join(
        f'<path d="M{x}.5 {y}.5h7v10h-7z" fill="#fff" stroke="#8a8a8a"/>' for x, y in ((7, 0), (5, 2), (3, 4))),
    'page_white': PAGE16,
    'film': ('<rect x="2.5" y="1.5" width="11" height="13" fill="#4a4a4a" stroke="#1e1e1e"/>'
             '<rect x="5" y="3" width="6" height="4" fill="#8fbce8"/><rect x="5" y="9" width="6" height="4" fill="#8fbce8"/>'
             '<path d="' + ''.join(f'M{x} {y}h1v1h-1z' for x in (3, 12) for y in (3, 6, 9, 12)) + '" fill="#fff"/>'),
    'music': ('<path d="M6 12.5V4l8-2v8.5" stroke="#24508f" stroke-width="1.5" fill="none" stroke-linejoin="round"/>'
              '<path d="M6 4l8-2v2.5l-8 2z" fill="#24508f"/>'
              '<ellipse cx="4.2" cy="12.5" rx="2.3" ry="1.8" fill="#3b74c4" stroke="#24508f"/>'
              '<ellipse cx="12.2" cy="10.5" rx="2.3" ry="1.8" fill="#3b74c4" stroke="#24508f"/>'),
    'folder_page': FOLDER_BACK + ('<path d="M4.5 1.5h6l2 2v6h-8z" fill="#fff" stroke="#8a8a8a" stroke-linejoin="round"/>'
                                  '<path d="M6 4h4M6 6h5" stroke="#b0b0b0"/>') + FOLDER_FRONT,
    'page_white_zip': PAGE16 + ('<path d="' + ''.join(f'M{7 + i % 2} {3 + i}h1v1h-1z' for i in range(6)) +
                                '" fill="#555"/><rect x="6.5" y="9.5" width="3" height="3" fill="#c8c8c8" stroke="#555"/>'),
    'application_xp': ('<rect x="1.5" y="2.5" width="13" height="11" fill="#fff" stroke="#3d5f94"/>'
                       '<rect x="2" y="3" width="12" height="3" fill="#3a7bd5"/>'
                       '<rect x="11" y="3.5" width="2" height="2" fill="#e2583a"/>'
                       '<path d="M3 4.5h5" stroke="#cfe0f7"/>'),
}


# The design-system shell's 24 line icons: 48 x 48 pixels on a 24-unit view
# box, white round-capped strokes the painter tints; (stroke width, body).
ORESSA_ICONS = {
    'sun': (1.8, '<circle cx="12" cy="12" r="4.5"/><path d="M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4"/>'),
    'moon': (1.8, '<path d="M20 14.5A8.5 8.5 0 1 1 9.5 4a7 7 0 0 0 10.5 10.5z"/>'),
    'plus': (2.4, '<path d="M12 5v14M5 12h14"/>'),
    'gear': (1.7, '<circle cx="12" cy="12" r="3"/><path d="M10.3 3h3.4l.5 2.4 1.9.8 2-1.4 2.4 2.4-1.4 2 .8 1.9 2.4.5v3.4l-2.4.5-.8 1.9 1.4 2-2.4 2.4-2-1.4-1.9.8-.5 2.4h-3.4l-.5-2.4-1.9-.8-2 1.4-2.4-2.4 1.4-2-.8-1.9L3 13.7v-3.4l2.4-.5.8-1.9-1.4-2 2.4-2.4 2 1.4 1.9-.8z"/>'),
    'play': (1.9, '<path d="M7 4l12 8-12 8z"/>'),
    'stop': (1.9, '<rect x="6" y="6" width="12" height="12" rx="2"/>'),
    'pause': (1.9, '<rect x="6" y="4.5" width="4" height="15" rx="1.2"/><rect x="14" y="4.5" width="4" height="15" rx="1.2"/>'),
    'info': (1.9, '<circle cx="12" cy="12" r="10"/><path d="M12 12v4M12 8h.01"/>'),
    'trash': (1.9, '<path d="M4 6h16M9.5 6V4h5v2M6 6l1.2 14h9.6L18 6"/>'),
    'phone': (1.9, '<path d="M5 3h3.5l1.5 4.5-2 1.5a12 12 0 0 0 7 7l1.5-2 4.5 1.5V19a2 2 0 0 1-2 2A17 17 0 0 1 3 5a2 2 0 0 1 2-2z"/>'),
    'clock': (1.8, '<circle cx="12" cy="12" r="10"/><path d="M12 6v6l4 2"/>'),
    'folder': (1.7, '<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z"/>'),
    'search': (2, '<circle cx="11" cy="11" r="8"/><path d="M16.7 16.7L21 21"/>'),
    'magnet': (1.9, '<path d="M6 3v8a6 6 0 0 0 12 0V3h-4v8a2 2 0 0 1-4 0V3zM6 7h4M14 7h4"/>'),
    'layers': (1.8, '<path d="M12 3l9 4.5-9 4.5-9-4.5zM3 12l9 4.5 9-4.5M3 16.5l9 4.5 9-4.5"/>'),
    'monitor': (1.8, '<rect x="2.5" y="3.5" width="19" height="13" rx="2"/><path d="M12 16.5v4M8 20.5h8"/>'),
    'warning': (1.9, '<path d="M10.3 4.2a2 2 0 0 1 3.4 0l7.6 13.3a2 2 0 0 1-1.7 3H4.4a2 2 0 0 1-1.7-3zM12 9.5v4M12 17h.01"/>'),
    'refresh': (1.9, '<path d="M20 11A8 8 0 0 0 5.6 6.4L4 8M4 4v4h4M4 13a8 8 0 0 0 14.4 4.6L20 16M20 20v-4h-4"/>'),
    'download': (1.9, '<path d="M12 3v11M7.5 9.5L12 14l4.5-4.5M4 15v4a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-4"/>'),
    'calendar': (1.8, '<rect x="3" y="4.5" width="18" height="17" rx="2"/><path d="M8 2.5v4M16 2.5v4M3 10h18M8.5 14.5h.01"/>'),
    'external': (1.9, '<path d="M14 4h6v6M20 4l-8 8M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5"/>'),
    'chev-down': (2.2, '<path d="M6 9l6 6 6-6"/>'),
    'check-circle': (1.9, '<circle cx="12" cy="12" r="10"/><path d="M8 12.5l3 3 5-6"/>'),
    'file': (1.7, '<path d="M14 3H6.5A1.5 1.5 0 0 0 5 4.5v15A1.5 1.5 0 0 0 6.5 21h11a1.5 1.5 0 0 0 1.5-1.5V8zM14 3v5h5"/>'),
}


def oressa_icon(width, body):
    return (f'<svg {NS} width="48" height="48" viewBox="0 0 24 24" fill="none" stroke="#ffffff" '
            f'stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round">{body}</svg>\n')


def app_icon():
    """The program's own 48-pixel picture: a download arrow over a tray on a
    rounded teal square, rendered to app/tov-48.png by the build."""
    return (f'<svg {NS} width="48" height="48" viewBox="0 0 48 48">'
            '<defs><linearGradient id="face" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#2b9c82"/><stop offset="1" stop-color="#16604f"/>'
            '</linearGradient></defs>'
            '<rect x="2" y="2" width="44" height="44" rx="12" fill="url(#face)"/>'
            '<g fill="none" stroke="#ffffff" stroke-width="4.5" stroke-linecap="round" stroke-linejoin="round">'
            '<path d="M24 10v18M15.5 20.5 24 29l8.5-8.5"/><path d="M13 36.5h22"/></g></svg>\n')


def main():
    for entry in os.listdir(HERE):
        p = os.path.join(HERE, entry)
        if os.path.isdir(p):
            shutil.rmtree(p)
    build_sets()
    for name, size in ((n, s) for n in FILE_TYPES for s in (16, 32)):
        put('filetypes', size, name + '.png', file_type(name, size), raster=True)
    for name in FILE_TYPES:
        put('filetypes', 'scalable', name + '.svg', file_type(name, 48))
    for name, art in MENU_IMAGES.items():
        put('silk', 16, name + '.png', svg(16, 16, art), raster=True)
    for set_name, files in SETS.items():
        seen = set()
        for size, name, text, raster in files:
            assert (size, name) not in seen, (set_name, size, name)
            seen.add((size, name))
            if raster:
                path = os.path.join(HERE, set_name, 'raster', str(size), name[:-4] + '.svg')
            else:
                path = os.path.join(HERE, set_name, str(size), name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
    os.makedirs(os.path.join(HERE, 'oressa'), exist_ok=True)
    for name, (width, body) in ORESSA_ICONS.items():
        with open(os.path.join(HERE, 'oressa', name + '.svg'), 'w') as f:
            f.write(oressa_icon(width, body))
    os.makedirs(os.path.join(HERE, 'app', 'raster'), exist_ok=True)
    with open(os.path.join(HERE, 'app', 'raster', 'tov-48.svg'), 'w') as f:
        f.write(app_icon())
    print({k: len(v) for k, v in SETS.items()})


main()
