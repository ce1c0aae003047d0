// The page half of the bridge, installed into pages of the portal's origin (the placeholder
// of the origin test below becomes that origin as a JSON string). Calls are synchronous requests on the "vuelix:" scheme, so
// a member answers in place as it did for pages written for the ActiveX control; geometry
// goes out asynchronously.
(function () {
  'use strict';
  if (window.__vuelix || location.origin !== ORIGIN) return;
  var doc = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var controls = {};

  function query(params) {
    var q = ['d=' + doc];
    for (var k in params) q.push(k + '=' + encodeURIComponent(params[k]));
    return q.join('&');
  }
  function send(op, params) {
    var x = new XMLHttpRequest();
    x.open('GET', 'vuelix:' + op + '?' + query(params), false);
    x.send();
    var r = x.status === 200 ? JSON.parse(x.responseText)
                             : {ok: false, e: 'the control is not available'};
    if (!r.ok) throw new Error(r.e);
    return r;
  }
  function post(op, params) {
    var x = new XMLHttpRequest();
    x.open('GET', 'vuelix:' + op + '?' + query(params), true);
    x.send();
  }
  function invoke(id, name, kind, args) {
    var r = send('call', {c: id, m: name, k: kind, a: JSON.stringify(args)});
    if (r.out) {
      for (var i in r.out) {
        var a = args[i];
        if (Array.isArray(a) && Array.isArray(r.out[i])) {
          a.length = 0;
          Array.prototype.push.apply(a, r.out[i]);
        }
      }
    }
    return r.r;
  }
  function eventKey(name) {
    name = String(name).toLowerCase();
    return name.indexOf('on') === 0 ? name.slice(2) : name;
  }

  function geometry(el) {
    var r = el.getBoundingClientRect();
    var shown = el.isConnected && r.width > 0 && r.height > 0 &&
                getComputedStyle(el).visibility !== 'hidden';
    return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height),
            shown ? 1 : 0].join(',');
  }
  function track() {
    for (var id in controls) {
      var c = controls[id];
      var g = geometry(c.el);
      if (g !== c.placed) {
        c.placed = g;
        post('place', {c: id, g: g});
      }
    }
  }
  var pending = false;
  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () { pending = false; track(); });
  }

  function attach(el) {
    if (!el || el.__vuelixId || el.__vuelixFailed) return el;
    var r;
    try {
      r = send('create', {cls: el.getAttribute('classid') || ''});
    } catch (e) {
      el.__vuelixFailed = true;
      return el;
    }
    var id = r.id;
    var c = {el: el, handlers: {}, placed: ''};
    controls[id] = c;
    Object.defineProperty(el, '__vuelixId', {value: id});
    if (getComputedStyle(el).display === 'inline') el.style.display = 'inline-block';
    r.members.forEach(function (m) {
      if (m.p) {
        Object.defineProperty(el, m.n, {
          configurable: true,
          get: function () { return invoke(id, m.n, 'get', []); },
          set: function (v) { invoke(id, m.n, 'put', [v]); }
        });
      } else {
        el[m.n] = function () {
          return invoke(id, m.n, 'call', Array.prototype.slice.call(arguments));
        };
      }
    });
    el.attachEvent = function (name, fn) {
      var k = eventKey(name);
      (c.handlers[k] = c.handlers[k] || []).push(fn);
      return true;
    };
    el.detachEvent = function (name, fn) {
      var list = c.handlers[eventKey(name)] || [];
      var i = list.indexOf(fn);
      if (i >= 0) list.splice(i, 1);
    };
    if (window.ResizeObserver) new ResizeObserver(schedule).observe(el);
    track();
    return el;
  }
  function scan(root) {
    if (root.nodeType !== 1) return;
    if (root.tagName === 'OBJECT' && root.hasAttribute('classid')) attach(root);
    var list = root.querySelectorAll ? root.querySelectorAll('object[classid]') : [];
    for (var i = 0; i < list.length; ++i) attach(list[i]);
  }

  Object.defineProperty(window, '__vuelix', {value: {
    fire: function (id, name, args) {
      var c = controls[id];
      if (!c) return;
      var list = (c.handlers[eventKey(name)] || []).slice();
      var own = c.el['on' + name];
      if (typeof own === 'function') list.push(own);
      list.forEach(function (fn) {
        try { fn.apply(c.el, args); } catch (e) { setTimeout(function () { throw e; }); }
      });
    },
    attach: attach
  }});

  new MutationObserver(function (records) {
    records.forEach(function (rec) { rec.addedNodes.forEach(scan); });
    schedule();
  }).observe(document, {childList: true, subtree: true});
  addEventListener('scroll', schedule, true);
  addEventListener('resize', schedule);
  document.addEventListener('DOMContentLoaded', function () { scan(document.documentElement); });
  setInterval(track, 250);
})();
