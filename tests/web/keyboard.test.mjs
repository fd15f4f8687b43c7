// The page from the keyboard alone, checked as a screen reader meets it:
// the browser's accessibility tree says what has the focus. Tab reaches
// the controls in reading order, Return and Space press them, every message
// is answered with Return, Space or Escape, and once answered the focus is
// back on the button that started the operation.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";

import {
  connectEmulator,
  focusedNode,
  fromTheTop,
  guidance,
  openPage,
  plugSettled,
  startBrowser,
  tabOrder,
} from "./harness.mjs";

let session;
let emulator;

beforeEach(async () => {
  session = await startBrowser();
});

afterEach(async () => {
  await session?.close();
  session = undefined;
});

before(async () => {
  emulator = await connectEmulator();
});

after(() => emulator?.close());

// Wait for the next message, check what the screen reader is told (the
// dialog's role and text, the focus on its OK), answer it with `key` and
// check where the focus went: `back`, whether the operation goes on or is
// over. Once the operation is over, the accessibility tree must agree.
async function answer(page, { key, text, role = "dialog", back }) {
  await page.waitForFunction(() => document.getElementById("box").open, null, { timeout: 30000 });
  const onOk = await focusedNode(page);
  assert.deepEqual([onOk.id, onOk.role, onOk.name], ["box-ok", "button", "OK"], `focus in "${text}"`);
  const box = await page.evaluate(() => ({
    role: document.getElementById("box").getAttribute("role"),
    text: document.getElementById("box-text").textContent,
  }));
  assert.deepEqual(box, { role, text });
  const before = await page.evaluate(() => window.thermaportFocusLog.length);
  await page.keyboard.press(key);
  // The focus moved on, or the operation ended without moving it.
  await page.waitForFunction(
    (n) =>
      window.thermaportFocusLog.length > n ||
      (!document.getElementById("box").open &&
        document.getElementById("controller").getAttribute("aria-busy") === "false"),
    before,
  );
  const next = await page.evaluate((n) => window.thermaportFocusLog[n] ?? "body", before);
  assert.equal(next, back.id, `focus after "${text}" answered with ${JSON.stringify(key)}`);
  // Once the operation is over no message can come up meanwhile: the
  // accessibility tree must then agree. (While it goes on, the next
  // message may take the focus between two looks.)
  const over = await page.evaluate(
    () =>
      !document.getElementById("box").open &&
      document.getElementById("controller").getAttribute("aria-busy") === "false",
  );
  if (over) {
    const focused = await focusedNode(page);
    assert.deepEqual([focused.id, focused.role, focused.name], [back.id, "button", back.name]);
  }
}

const idle = (page) =>
  page.waitForFunction(() => document.getElementById("controller").getAttribute("aria-busy") === "false");

const look = { id: "look", name: "Look for Device" };
const upgrade = { id: "upgrade", name: "Upgrade" };

describe("the page from the keyboard", () => {
  test("Tab, Return and Space run the upgrade; each message hands the focus back to its button", async () => {
    await plugSettled(session, emulator, ["plug old"]);
    const { page, problems, close } = await openPage(session);
    // Upgrade is off until a controller is found: Tab skips it.
    assert.deepEqual(await tabOrder(page), ["look", "maker"]);

    // From the top, the first Tab lands on Look for Device.
    await fromTheTop(page);
    await page.keyboard.press("Tab");
    assert.deepEqual(await focusedNode(page), { ...look, role: "button", description: "" });
    await page.keyboard.press("Enter");
    await answer(page, { key: "Enter", text: "Found Controller: USB Temperature Controller", back: look });
    await idle(page);
    assert.deepEqual(await tabOrder(page), ["look", "upgrade", "maker"]);

    // From Look for Device, one Tab on to Upgrade, pressed with Space; the
    // first message comes while the operation goes on.
    await page.focus("#look");
    await page.keyboard.press("Tab");
    assert.equal((await focusedNode(page)).id, "upgrade");
    await page.keyboard.press(" ");
    await answer(page, { key: "Escape", text: "Old USB Configuration found", back: upgrade });
    await answer(page, { key: " ", text: "Upgraded", back: upgrade });
    await idle(page);
    assert.equal((await focusedNode(page)).id, "upgrade");
    assert.equal(await page.textContent("#last-message"), "Upgraded");
    assert.deepEqual(problems, []);
    await close();
  });

  test("an error message, answered with Escape, also hands the focus back; the guidance is on the way", async () => {
    await plugSettled(session, emulator, ["plug old", "refuse-open 1"]);
    const { page, problems, close } = await openPage(session);
    await page.focus("#look");
    await page.keyboard.press("Enter");
    await answer(page, { key: "Escape", text: "Found Controller: USB Temperature Controller", back: look });
    // Look for Device is over (its guidance drawn, the focus on its button)
    // before the next key goes.
    await idle(page);
    assert.equal((await focusedNode(page)).id, "look");
    await page.waitForFunction(() => !document.getElementById("upgrade").disabled);
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await answer(page, {
      key: "Escape",
      text: "Open_USB_Device_By_Serial_Number - Device not opened...",
      role: "alertdialog",
      back: upgrade,
    });
    await answer(page, { key: "Enter", text: "Error Opening", back: upgrade });
    await idle(page);
    assert.equal(await guidance(page), "linux-access");
    // The guidance's download link comes after the buttons, before the About section's.
    assert.deepEqual(await tabOrder(page), ["look", "upgrade", "60-thermaport.rules", "maker"]);
    assert.deepEqual(problems, []);
    await close();
  });

  test("while an operation runs, its buttons say they are unavailable and keep the focus", async () => {
    await plugSettled(session, emulator, ["plug old"]);
    const { page, close } = await openPage(session);
    await page.focus("#look");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("box").open);
    // Behind the message: both buttons unavailable to assistive technology,
    // not removed from the focus order.
    const states = await page.evaluate(() =>
      ["look", "upgrade"].map((id) => {
        const button = document.getElementById(id);
        return [id, button.getAttribute("aria-disabled"), button.disabled];
      }),
    );
    assert.deepEqual(states, [
      ["look", "true", false],
      ["upgrade", "true", true],
    ]);
    await page.keyboard.press("Enter");
    await idle(page);
    assert.equal(await page.getAttribute("#look", "aria-disabled"), "false");
    assert.equal(await page.getAttribute("#upgrade", "aria-disabled"), "false");
    assert.equal((await focusedNode(page)).id, "look");
    await close();
  });
});
