#include "tools/SiteAssets.h"

namespace tools {

// Phone first: one column, large tap targets, the entries on white sheets
// in their own fonts and colours. Content rows keep every space and break
// long words, as the viewer's lines do.
const char* const kSiteStyle = R"css(*,*::before,*::after{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:#eef1f4;color:#1c1c1c;font:1rem/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
a{color:#1f4e79}
.bar{position:sticky;top:0;z-index:1;display:flex;align-items:center;gap:.75rem;padding:.7rem 1rem;background:#1f4e79;color:#fff;box-shadow:0 1px 4px rgba(0,0,0,.25)}
.bar a{color:#fff;text-decoration:none}
.bar .home{flex:1;min-width:0;font-weight:700;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.bar nav{display:flex;gap:1rem;font-size:.95rem}
.crumbs ol{display:flex;flex-wrap:wrap;gap:.2rem .4rem;max-width:42rem;margin:0 auto;padding:.6rem 1rem 0;list-style:none;font-size:.875rem;color:#555}
.crumbs li+li::before{content:"\203A";margin-right:.4rem;color:#999}
.crumbs a{text-decoration:none}
main{max-width:42rem;margin:0 auto;padding:.25rem 1rem 2.5rem}
h1{font-size:1.5rem;line-height:1.2;margin:.75rem 0}
h2{font-size:1.1rem;margin:1.5rem 0 .5rem;color:#444}
.sheet{margin:.75rem 0;padding:1rem;background:#fff;border-radius:.6rem;box-shadow:0 1px 3px rgba(0,0,0,.12)}
.list{margin:.5rem 0;padding:0;list-style:none;background:#fff;border-radius:.6rem;box-shadow:0 1px 3px rgba(0,0,0,.12);overflow:hidden}
.list:empty{display:none}
.list li+li{border-top:1px solid #e3e6ea}
.list a,.list span{display:flex;align-items:center;min-height:3rem;padding:.6rem 1rem;color:inherit;text-decoration:none}
.list a::after{content:"\203A";margin-left:auto;padding-left:.75rem;color:#9aa3ad;font-size:1.25rem}
.list a:hover,.list a:focus{background:#f3f6f9}
.empty{color:#666}
.content{line-height:1.3;overflow-wrap:anywhere}
.content .fl{white-space:pre-wrap;min-width:0}
.content .cols{display:grid}
.content .a1{text-align:center}
.content .a2{text-align:right}
.content a{color:inherit;text-decoration:none}
.content .u{text-decoration:underline}
.content a:focus{outline:2px solid #1f4e79;outline-offset:1px}
.content img{max-width:100%;height:auto;vertical-align:bottom}
.pager{display:flex;gap:.75rem;justify-content:space-between}
.pager a{flex:1;padding:.7rem 1rem;background:#fff;border-radius:.6rem;box-shadow:0 1px 3px rgba(0,0,0,.12);text-decoration:none}
.pager a[rel=next]{text-align:right}
.cover{margin-top:1rem;text-align:center}
.cover .title{display:block;max-width:100%;height:auto;margin:0 auto;border-radius:.4rem}
.cover h1{margin-bottom:.25rem}
.subtitle{margin:0;color:#555}
.find{display:flex;gap:.5rem;margin:1rem 0}
.find input{flex:1;min-width:0;padding:.6rem .75rem;font:inherit;border:1px solid #b8c0c8;border-radius:.5rem}
.find button{padding:.6rem 1rem;font:inherit;color:#fff;background:#1f4e79;border:0;border-radius:.5rem}
.more{margin:1rem 0}
.about{white-space:pre-line;font-size:.875rem;color:#555}
)css";

// Matches the query in every entry's title and text without regard to
// case; results are made as elements, never as markup.
const char* const kSearchScript = R"js((function () {
  "use strict";
  var entries = window.quilloraSearch || [];
  var input = document.getElementById("q");
  var results = document.getElementById("results");
  var status = document.getElementById("status");
  var limit = 200;
  var folded = entries.map(function (e) { return (e.t + "\n" + e.x).toLowerCase(); });
  function show() {
    var query = input.value.trim().toLowerCase();
    results.textContent = "";
    if (!query) {
      status.textContent = entries.length === 1 ? "1 entry." : entries.length + " entries.";
      return;
    }
    var found = 0;
    for (var i = 0; i < entries.length; i++) {
      if (folded[i].indexOf(query) < 0)
        continue;
      if (++found > limit)
        continue;
      var item = document.createElement("li");
      var link = document.createElement("a");
      link.href = "e" + Number(entries[i].r) + ".html";
      link.textContent = entries[i].t || "Record " + Number(entries[i].r);
      item.appendChild(link);
      results.appendChild(item);
    }
    status.textContent = found === 0 ? "Nothing found."
      : found > limit ? "The first " + limit + " of " + found + " entries found."
      : found === 1 ? "1 entry found." : found + " entries found.";
  }
  var query = new URLSearchParams(location.search).get("q");
  if (query !== null)
    input.value = query;
  input.addEventListener("input", show);
  show();
}());
)js";

} // namespace tools
