// The style sheet of the book, inline in its head: for the screen and for A4 paper.
#pragma once

#include <string_view>

namespace doc {

// Sets the look of the book's HTML by element, class and id, so a class renamed here or in the
// markup silently loses its style. Most sizes are in rem and follow the html font size, which
// print changes from 17px to 10.5pt. The print block must stay last: its rules win over equally
// specific ones above only by coming later. In pre.code, a line with --n of 6 gets 10ch of padding
// and a -10ch indent: its first row starts at the left edge, wrapped rows at 10ch; without --n,
// they start at 4ch. The text must not contain the raw string's closing delimiter.
inline constexpr std::string_view STYLE = R"css(
:root { --ink: #1d1d1f; --quiet: #8a8a8e; --rule: #d8d8dc; --link: #1a55a8; --code: #f6f6f3;
        --changed: #b35c00; }
* { box-sizing: border-box; }
html { font-size: 17px; }
body { margin: 0 auto; max-width: 46rem; padding: 2rem 1.5rem 4rem; color: var(--ink);
       font-family: "PT Serif", "Liberation Serif", "DejaVu Serif", Georgia, serif; line-height: 1.5;
       background: #fff; }
a { color: var(--link); text-decoration: none; }
a:hover { text-decoration: underline; }
h1 { font-size: 1.9rem; margin: 0 0 .2rem; }
.sub { color: var(--quiet); margin: 0 0 1rem; }
nav.top { font-size: .9rem; margin-bottom: 1.5rem; }
nav.top a { margin-right: 1.2rem; }
h2 { font-size: 1.35rem; margin: 2.2rem 0 .6rem; }
#contents ol { list-style: none; padding: 0; columns: 1; }
#contents li { margin: .15rem 0; }
.tn { display: inline-block; min-width: 2.6rem; color: var(--quiet); font-variant-numeric: tabular-nums; }
section.module { margin: 0; padding: .35rem 0 .6rem; border-top: 1px solid var(--rule); }
.mh { font-size: 1rem; margin: .3rem 0 .2rem; break-after: avoid; page-break-after: avoid; }
.mh.ch { font-size: 1.3rem; margin-top: 1.6rem; }
.mh a.mn { color: var(--ink); }
.chg { font-size: .75rem; font-weight: normal; color: var(--changed); border: 1px solid var(--changed);
       border-radius: 3px; padding: 0 .3rem; margin-left: .5rem; vertical-align: middle; }
details.old { margin: .4rem 0 .2rem; font-size: .85rem; }
details.old summary { color: var(--changed); cursor: pointer; }
pre.old { margin: .2rem 0; padding: .35rem .7rem .35rem calc(.7rem + 4ch); text-indent: -4ch each-line;
          background: #fbf4ec; border-radius: 4px;
          font-family: "DejaVu Sans Mono", "Liberation Mono", Consolas, monospace; font-size: .95em;
          white-space: pre-wrap; overflow-wrap: anywhere; color: #5a4a3a; }
section.changed { border-left: 3px solid var(--changed); padding-left: .7rem; margin-left: -1rem; }
p { margin: .35rem 0; }
.front p:first-child { font-size: 1.05rem; }
pre.code { background: var(--code); margin: .3rem 0; padding: .45rem .7rem; border-radius: 4px;
           font-family: "DejaVu Sans Mono", "Liberation Mono", Consolas, monospace; font-size: .82rem;
           line-height: 1.45; white-space: pre-wrap; overflow-wrap: anywhere; tab-size: 8; }
pre.defs { background: #f3f5f8; }
pre.code .l { display: block; min-height: 1.45em; padding-left: calc((var(--n, 0) + 4) * 1ch);
              text-indent: calc((var(--n, 0) + 4) * -1ch); }
code { font-family: "DejaVu Sans Mono", "Liberation Mono", Consolas, monospace; font-size: .86em;
       background: var(--code); padding: 0 .15em; border-radius: 2px; }
code.tt { font-size: .8125em; background: none; padding: 0; border-radius: 0; }
.ph { font-size: .95rem; margin-top: .5rem; break-after: avoid; page-break-after: avoid; }
.prg { font-style: italic; }
pre b, code b { font-weight: 700; color: #000; }
pre i, code i { font-style: italic; color: #203a6b; }
i.df { text-decoration: underline; }
.nm { color: #7b3294; }
.nm sub { font-size: .7em; }
.st { color: #2e6b2e; }
.lt { color: #6b4b16; background: #efe9dc; }
.cm, .tx { font-family: "PT Serif", "Liberation Serif", "DejaVu Serif", Georgia, serif; font-size: 1.08em;
           color: #555; }
.q { color: var(--quiet); font-size: .8em; }
.mr { font-family: "PT Serif", "Liberation Serif", "DejaVu Serif", Georgia, serif; font-size: 1.05em;
      font-style: normal; }
.mr .rn { font-size: .8em; }
.unresolved { color: #b00020; border-bottom: 1px dashed #b00020; }
.undefined { color: #b00020; }
.rej { color: #b00020; font-family: system-ui, sans-serif; font-style: normal; font-size: .8em; }
.rej { border: 1px solid #b00020; border-radius: 3px; padding: 0 .2em; }
.xr { font-size: .85rem; color: #444; margin: .15rem 0 .1rem 1rem; }
#names ul, #index ul { list-style: none; padding: 0; font-size: .9rem; }
#names li, #index li { margin: .1rem 0; padding-left: 1.5rem; text-indent: -1.5rem; break-inside: avoid; }
#index ul { columns: 2; column-gap: 2rem; }
@media (max-width: 34rem) { #index ul { columns: 1; } }
.tr { color: var(--quiet); font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: .85em; }
li.alias { background: #fff3e0; }
.al { color: var(--changed); font-size: .85em; }
u { text-decoration-thickness: 1px; }
.pl { font-size: .8rem; color: var(--quiet); margin: .1rem 0 0 1rem; }
.msg { font-family: "PT Sans", "Liberation Sans", "DejaVu Sans", sans-serif; font-size: .8rem;
       font-style: normal; font-weight: normal; color: #b00020; background: #fde8ec;
       border-left: 3px solid #b00020; padding: 0 .3rem; margin-left: .6rem; }
.msg.w { color: #8a4b00; background: #fff3e0; border-color: #b35c00; }
p.msg { margin: .2rem 0; display: block; }
#messages ul, #warnings ul { list-style: none; padding: 0; font-size: .9rem; }
#messages li.msg, #warnings li.msg { display: block; margin: .15rem 0; }
@media print {
  @page { size: A4; margin: 16mm 15mm 18mm;
          @bottom-center { content: counter(page); font: 9pt "PT Serif", "Liberation Serif", serif;
                           color: #555; } }
  html { font-size: 10.5pt; }
  body { max-width: none; padding: 0; }
  nav.top { display: none; }
  a { color: inherit; }
  pre.code, code, pre.defs, .lt { background: none; }
  pre.code { border-left: 2px solid var(--rule); border-radius: 0; padding: .1rem 0 .1rem .6rem; }
  section.module { border-top: none; }
  h2, .mh, .ph { break-after: avoid; page-break-after: avoid; }
  .xr, #names li, #index li { break-inside: avoid; }
  p { orphans: 3; widows: 3; }
  /* Paper cannot unfold: the replaced lines are printed open, under their summary. */
  details.old::details-content { content-visibility: visible; display: block; }
  details.old > summary { list-style: none; }
}
)css";

} // namespace doc
