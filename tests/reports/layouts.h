// Layout texts of the renderer tests (kept apart: moc does not read raw strings).
#pragma once

#include <QByteArray>

// The expected lines in linesGroupsAndTotals are spelled from these texts and positions, so a
// change here needs one there too. Items marked "first" print only on the first line of an order:
// for order 1 the number and the date stand beside C=citrom and are absent beside A=alma.
inline const QByteArray kLayout = R"({
  "page": {"orientation": "portrait"},
  "group": "{orders.who}",
  "bands": {
    "pageHeader": {"height": 8, "items": [{"text": "{title}", "x": 0, "w": 100}]},
    "groupHeader": {"height": 6, "repeat": true, "items": [{"text": "Vevő: {orders.who}", "x": 0, "w": 100}]},
    "detail": {"height": 5, "items": [
      {"text": "#{orders.no}", "x": 0, "w": 20, "first": true},
      {"text": "{orders.day}", "x": 20, "w": 30, "first": true, "ifEmpty": "nincs dátum"},
      {"text": "{lines.item}={items.name}", "x": 60, "w": 60}]},
    "groupFooter": {"height": 6, "items": [{"text": "{#group}: {#rows} rendelés, {#lines} sor", "x": 0, "w": 120}]},
    "reportFooter": {"height": 6, "items": [{"text": "Összesen {#rows} / {#lines}", "x": 0, "w": 120}]},
    "pageFooter": {"height": 6, "items": [{"text": "{#page}. oldal", "x": 0, "w": 40}]}
  }
})";
inline const QByteArray kNoDetail = R"({"bands": {"pageHeader": {"height": 5}}})";
// The names stand here as orders.xyz, felt, while the message expected for it lists them as felt,
// orders.xyz.
inline const QByteArray kUnknownField = R"({"bands": {"detail": {"height": 5, "items": [{"text": "{orders.xyz} {felt}", "x": 0, "w": 9}]}}})";
// The reference lacks its closing brace, so the message quotes it from the brace on.
inline const QByteArray kUnclosed = R"({"bands": {"detail": {"height": 5, "items": [{"text": "{orders.no", "x": 0, "w": 9}]}}})";
inline const QByteArray kNoWidth = R"({"bands": {"detail": {"height": 5, "items": [{"text": "x"}]}}})";
