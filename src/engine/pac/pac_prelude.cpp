/*
 * Holds the JavaScript text of the helper functions a proxy script may call, and hands it out as
 * one view. The text is run as global code in the script's own heap, so helpers find one another
 * by global name: a script that redefines dnsResolve also changes what isResolvable and isInNet
 * do. Lookups and the local address go out through __tovResolve and __tovMyIp, where an empty
 * lookup result becomes null in dnsResolve. The date helpers share __tovGmt, which detects a last
 * argument of GMT, and __tovIn, which tests inclusive ranges.
 */
#include "engine/pac/pac_prelude.hpp"

namespace tov::pac {

namespace {

// Evaluated in strict mode. Names starting with __tov are the prelude's own;
// __tovResolve and __tovMyIp are the program's host functions. The date
// helpers read the time through __tovNow so that it can be fixed.
constexpr std::string_view k_prelude = R"JS(
var __tovDays = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __tovMonths = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

function __tovNow() { return new Date(); }

function __tovAddr(text) {
  var parts = String(text).split('.');
  if (parts.length !== 4) return null;
  var value = 0;
  for (var i = 0; i < 4; i++) {
    var part = parts[i];
    if (part.length === 0) return null;
    var octet = 0;
    for (var j = 0; j < part.length; j++) {
      var c = part.charCodeAt(j);
      if (c < 48 || c > 57) return null;
      octet = octet * 10 + (c - 48);
      if (octet > 255) return null;
    }
    value = value * 256 + octet;
  }
  return value;
}

function __tovGmt(args) {
  return args.length > 0 && String(args[args.length - 1]).toUpperCase() === 'GMT';
}

function __tovIn(value, low, high) {
  return low <= high ? (value >= low && value <= high) : (value >= low || value <= high);
}

function isPlainHostName(host) { return String(host).indexOf('.') < 0; }

function dnsDomainIs(host, domain) {
  host = String(host).toLowerCase();
  domain = String(domain).toLowerCase();
  return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}

function localHostOrDomainIs(host, hostdom) {
  host = String(host).toLowerCase();
  hostdom = String(hostdom).toLowerCase();
  if (host === hostdom) return true;
  return host.indexOf('.') < 0 && hostdom.substring(0, host.length + 1) === host + '.';
}

function dnsResolve(host) {
  var address = __tovResolve(String(host));
  return address === '' ? null : address;
}

function isResolvable(host) { return dnsResolve(host) !== null; }

function myIpAddress() { return __tovMyIp(); }

function dnsDomainLevels(host) { return String(host).split('.').length - 1; }

function convert_addr(ipchars) {
  var value = __tovAddr(ipchars);
  return value === null ? 0 : value;
}

function isInNet(host, pattern, mask) {
  var address = __tovAddr(host) !== null ? String(host) : dnsResolve(host);
  if (address === null) return false;
  var a = __tovAddr(address), p = __tovAddr(pattern), m = __tovAddr(mask);
  if (a === null || p === null || m === null) return false;
  return ((a & m) >>> 0) === ((p & m) >>> 0);
}

function shExpMatch(str, exp) {
  function chars(text) {
    var out = [];
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length) {
        var d = text.charCodeAt(i + 1);
        if (d >= 0xDC00 && d <= 0xDFFF) { out.push(text.substr(i, 2)); i++; continue; }
      }
      out.push(text.charAt(i));
    }
    return out;
  }
  var s = chars(String(str)), p = chars(String(exp));
  var i = 0, j = 0, star = -1, mark = 0;
  while (i < s.length) {
    if (j < p.length && p[j] !== '*' && (p[j] === '?' || p[j] === s[i])) { i++; j++; }
    else if (j < p.length && p[j] === '*') { star = j; mark = i; j++; }
    else if (star >= 0) { j = star + 1; mark++; i = mark; }
    else return false;
  }
  while (j < p.length && p[j] === '*') j++;
  return j === p.length;
}

function weekdayRange() {
  var gmt = __tovGmt(arguments), count = arguments.length - (gmt ? 1 : 0);
  if (count < 1) return false;
  var first = __tovDays.indexOf(String(arguments[0]).toUpperCase());
  var last = count >= 2 ? __tovDays.indexOf(String(arguments[1]).toUpperCase()) : first;
  if (first < 0 || last < 0) return false;
  var now = __tovNow();
  return __tovIn(gmt ? now.getUTCDay() : now.getDay(), first, last);
}

function timeRange() {
  var gmt = __tovGmt(arguments), count = arguments.length - (gmt ? 1 : 0), v = [];
  for (var i = 0; i < count; i++) v.push(parseInt(arguments[i], 10));
  var now = __tovNow();
  var h = gmt ? now.getUTCHours() : now.getHours();
  var m = gmt ? now.getUTCMinutes() : now.getMinutes();
  var s = gmt ? now.getUTCSeconds() : now.getSeconds();
  var t = h * 3600 + m * 60 + s;
  if (count === 1) return h === v[0];
  if (count === 2) return __tovIn(h, v[0], v[1]);
  if (count === 4) return __tovIn(t, v[0] * 3600 + v[1] * 60, v[2] * 3600 + v[3] * 60 + 59);
  if (count === 6) return __tovIn(t, v[0] * 3600 + v[1] * 60 + v[2], v[3] * 3600 + v[4] * 60 + v[5]);
  return false;
}

function dateRange() {
  var gmt = __tovGmt(arguments), count = arguments.length - (gmt ? 1 : 0);
  if (count < 1) return false;
  var now = __tovNow();
  var today = {
    d: gmt ? now.getUTCDate() : now.getDate(),
    m: gmt ? now.getUTCMonth() : now.getMonth(),
    y: gmt ? now.getUTCFullYear() : now.getFullYear()
  };
  var parts = [], kinds = { d: false, m: false, y: false };
  for (var i = 0; i < count; i++) {
    var month = __tovMonths.indexOf(String(arguments[i]).toUpperCase());
    var part;
    if (month >= 0) {
      part = { k: 'm', v: month };
    } else {
      var number = parseInt(arguments[i], 10);
      part = { k: number > 31 ? 'y' : 'd', v: number };
    }
    parts.push(part);
    kinds[part.k] = true;
  }
  if (count === 1) return today[parts[0].k] === parts[0].v;
  var half = Math.floor(count / 2);
  function end(from, to) {
    var date = { d: today.d, m: today.m, y: today.y };
    for (var i = from; i < to; i++) date[parts[i].k] = parts[i].v;
    return date;
  }
  function value(date) {
    return (kinds.y ? date.y * 10000 : 0) + (kinds.m ? date.m * 100 : 0) + (kinds.d ? date.d : 0);
  }
  return __tovIn(value(today), value(end(0, half)), value(end(half, count)));
}

function alert() {}
)JS";

} // namespace

// The ranges in the text wrap when low exceeds high: weekdayRange('FRI', 'MON') gives 5 and 1, so
// Sunday, 0, matches through 0 <= 1. dateRange weighs the year by 10000, the month by 100 and the
// day by 1, and leaves out the kinds that no argument named. With months counted from 0,
// dateRange(15, 'JUN', 20, 'AUG') runs from 515 to 720, so 1 July, 601, is inside. A number above
// 31 is taken as a year. The two-argument timeRange compares whole hours, so timeRange(9, 17)
// still holds at 17:59.
std::string_view prelude() {
  // The view points at a string literal, which lives as long as the program, so no copy is needed.
  // The text must go on declaring __tovNow: evaluate() may assign a fixed clock to it afterwards,
  // and strict mode throws on assignment to an undeclared name. In shExpMatch a mismatch returns
  // to the latest star and lets it take one more character, which avoids recursion; a surrogate
  // pair counts as one character for '?'.
  return k_prelude;
}

} // namespace tov::pac
