// The page's side of the module: what the module's PageUi (page_ui.cpp)
// calls to show a message, the status, the Upgrade button, the progress
// and the guidance. It shows what it is given and decides nothing.

// The page's platform codes, as page::Platform numbers them (guidance.h).
export const Platform = { Other: 0, Linux: 1, Windows: 2, Mac: 3, ChromeOs: 4, Android: 5 };

// The system the browser runs on, from what the browser tells of it.
export function platformOf(nav) {
  const named = (nav.userAgentData && nav.userAgentData.platform) || nav.platform || "";
  const agent = nav.userAgent || "";
  if (/android/i.test(named) || /android/i.test(agent)) return Platform.Android;
  if (/chrome ?os|cros/i.test(named) || /\bCrOS\b/.test(agent)) return Platform.ChromeOs;
  if (/^win/i.test(named)) return Platform.Windows;
  if (/^mac/i.test(named)) return Platform.Mac;
  if (/linux/i.test(named)) return Platform.Linux;
  return Platform.Other;
}

// One operation at a time, as the program's one thread runs one handler at
// a time: while the module is busy (awaiting the device or a message),
// further presses are not taken. `onBusy` is told when that changes.
// `what` is handed to onBusy with the start (the page's words for it).
export function createRunner(onBusy) {
  let busy = false;
  return {
    get busy() {
      return busy;
    },
    async run(operation, what) {
      if (busy) return false;
      busy = true;
      onBusy(true, what);
      try {
        await operation();
      } finally {
        busy = false;
        onBusy(false);
      }
      return true;
    },
  };
}

// The progress bar comes up only for a phase that lasts: on a quick chip a
// phase of reading or writing is over in tens of milliseconds, and every
// frame the browser draws meanwhile takes a share of the CPU that the
// browser's USB requests are waiting for (on a busy two-core machine the
// whole upgrade took 177 ms with the bar drawn at each request, 152 ms
// without; medians of 14). Once up, the bar follows at most every
// kProgressStepMs.
export const kProgressDelayMs = 250;
export const kProgressStepMs = 100;

// The busy look (both buttons shown unavailable, the operation's words
// announced) comes up only once an operation has lasted kBusyLookDelayMs,
// or at once when it shows a message. A change to the page makes the
// browser draw it before it hands the page the answer to its next USB
// request: drawn at each press, the look cost the first request of each
// operation 0.9 ms (medians of 16, batch by batch against the same
// requests from a bare page), for a look that a quick operation shows for
// a few milliseconds; a response within 0.1 s reads as immediate. Presses
// are refused while busy all the same (createRunner), and the controller's
// section says it is busy at once (aria-busy, which no style reads).
export const kBusyLookDelayMs = 100;
const kActions = ["look", "upgrade"];

// The DOM side. `doc` is the page's document; `timers` has setTimeout and
// clearTimeout (the page's own, or a test's).
export function createPageGlue(doc, timers = globalThis) {
  const $ = (id) => doc.getElementById(id);
  const announce = (text) => {
    // A fresh text node each time, so the same words are announced again.
    $("live").textContent = "";
    $("live").append(doc.createTextNode(text));
  };

  // The phase under way ({ writing, done, total }), or null; the timer that
  // draws it next; whether the bar is up.
  let phase = null;
  let drawTimer = null;
  let barUp = false;
  const drawProgress = () => {
    drawTimer = null;
    if (!phase) return;
    const label = phase.writing ? "Writing the controller's memory" : "Reading the controller's memory";
    if ($("progress-label").textContent !== label) $("progress-label").textContent = label;
    const bar = $("progress");
    if (bar.max !== phase.total) bar.max = phase.total;
    bar.value = phase.done;
    $("progress-row").hidden = false;
    barUp = true;
  };

  // The busy look, while it is due: the timer that brings it up and the
  // words it announces; whether it is up.
  let lookTimer = null;
  let lookWords = "";
  let lookUp = false;
  // Announced when it comes up of itself; behind a message, the message is
  // what there is to hear.
  const showBusyLook = (words) => {
    if (lookTimer === null) return;
    timers.clearTimeout(lookTimer);
    lookTimer = null;
    for (const id of kActions) $(id).setAttribute("aria-disabled", "true");
    lookUp = true;
    if (words) announce(words);
  };

  return {
    announce,

    // An operation starts (its busy look, when it comes up of itself,
    // announces `words`) or ends.
    busy(on, words = "") {
      $("controller").setAttribute("aria-busy", String(on));
      if (on) {
        lookWords = words;
        if (lookTimer === null && !lookUp) {
          lookTimer = timers.setTimeout(() => showBusyLook(lookWords), kBusyLookDelayMs);
        }
        return;
      }
      if (lookTimer !== null) timers.clearTimeout(lookTimer);
      lookTimer = null;
      if (lookUp) for (const id of kActions) $(id).setAttribute("aria-disabled", "false");
      lookUp = false;
    },

    // A modal message; resolves once the user has dismissed it (OK, Return,
    // Space or Escape). The operation waits on the user: its busy look
    // comes up behind it now.
    showBox(caption, text, error) {
      showBusyLook("");
      const box = $("box");
      $("box-caption").textContent = caption;
      $("box-text").textContent = text;
      $("box-icon").hidden = !error;
      box.classList.toggle("error", error);
      box.setAttribute("role", error ? "alertdialog" : "dialog");
      $("last-message").textContent = text;
      // Marked, so that the time the user spends reading can be told apart
      // from the time the page works (bench/web_upgrade_bench).
      performance.mark("thermaport:box-open");
      // Answered, the message hands the focus back to where it was: the
      // button that started the operation, so that a keyboard user goes on
      // from there and not from the top of the page.
      const opener = doc.activeElement;
      return new Promise((resolve) => {
        box.addEventListener(
          "close",
          () => {
            performance.mark("thermaport:box-closed");
            if (opener && opener !== doc.body && opener.isConnected) opener.focus();
            resolve();
          },
          { once: true },
        );
        box.showModal();
        $("box-ok").focus();
      });
    },

    setStatus(text) {
      $("status").textContent = text;
      announce(`Product id read: ${text}`);
    },

    setUpgradeEnabled(enabled) {
      const button = $("upgrade");
      if (button.disabled === !enabled) return;
      button.disabled = !enabled;
      announce(enabled ? "Upgrade is now available." : "Upgrade is not available.");
    },

    // `total` 0 ends the phase. Called for every request while the memory
    // is read or written.
    progress(writing, done, total) {
      if (total === 0) {
        phase = null;
        if (drawTimer !== null) timers.clearTimeout(drawTimer);
        drawTimer = null;
        if (barUp) $("progress-row").hidden = true;
        barUp = false;
        return;
      }
      // Called for every request: the one phase object is kept up to date.
      phase ??= {};
      phase.writing = writing;
      phase.done = done;
      phase.total = total;
      if (drawTimer === null) {
        drawTimer = timers.setTimeout(drawProgress, barUp ? kProgressStepMs : kProgressDelayMs);
      }
    },

    // What the controller holds now, beside the product id read; "" for
    // nothing to say.
    setNow(text) {
      $("now-row").hidden = text === "";
      $("now").textContent = text;
      if (text !== "") announce(text);
    },

    // The guidance section `key`; a key the page has no section of its own
    // for is shown as `text`, the program's own words. "" for none.
    showGuidance(key, text = "") {
      const general = $("guide-general");
      const own = key !== "" && doc.querySelector(`[data-guide="${key}"]:not(#guide-general)`);
      if (!own && key !== "" && text !== "") {
        general.dataset.guide = key;
        $("guide-text").textContent = text;
      } else {
        general.dataset.guide = "";
      }
      let shown = null;
      for (const guide of doc.querySelectorAll("[data-guide]")) {
        const hidden = key === "" || guide.dataset.guide !== key;
        if (guide.hidden !== hidden) guide.hidden = hidden;
        if (!hidden) shown = guide;
      }
      if ($("guidance").hidden !== (shown === null)) $("guidance").hidden = shown === null;
      if (shown) announce(`What to do now: ${shown.textContent.trim().replace(/\s+/g, " ")}`);
    },

    setTexts(caption, aboutLines, maker) {
      $("caption").textContent = caption;
      doc.title = caption;
      const about = $("about-text");
      about.replaceChildren();
      let paragraph = null;
      for (const [index, line] of aboutLines.entries()) {
        // The name stands alone and an empty line separates paragraphs; the
        // other lines run on, as the About window wraps them.
        if (line === "") {
          paragraph = null;
          continue;
        }
        if (!paragraph) {
          paragraph = doc.createElement("p");
          about.append(paragraph);
        } else {
          paragraph.append(doc.createTextNode(" "));
        }
        paragraph.append(doc.createTextNode(line.trim()));
        if (index === 0) paragraph = null;
      }
      $("maker").textContent = maker;
    },
  };
}

// The module's page while it warms up (page.js): the same calls as the
// page's, with nothing shown and every message answered at once.
export function createUnseenPage() {
  const nothing = () => {};
  return {
    announce: nothing,
    busy: nothing,
    showBox: async () => {},
    setStatus: nothing,
    setUpgradeEnabled: nothing,
    progress: nothing,
    setNow: nothing,
    showGuidance: nothing,
    setTexts: nothing,
  };
}
