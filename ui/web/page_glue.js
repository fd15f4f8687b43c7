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
export function createRunner(onBusy) {
  let busy = false;
  return {
    get busy() {
      return busy;
    },
    async run(operation) {
      if (busy) return false;
      busy = true;
      onBusy(true);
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

  return {
    announce,

    // A modal message; resolves once the user has dismissed it (OK, Return,
    // Space or Escape).
    showBox(caption, text, error) {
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
    showBox: async () => {},
    setStatus: nothing,
    setUpgradeEnabled: nothing,
    progress: nothing,
    setNow: nothing,
    showGuidance: nothing,
    setTexts: nothing,
  };
}
