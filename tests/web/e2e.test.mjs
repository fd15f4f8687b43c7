// The page end to end, in Debian's chromium against the emulated FT232R
// (run by run-e2e.sh under web_usb_emulator). Each case checks the chip's
// bytes and what the user saw; where the native program can meet the same
// chip, it is run on it first, and the page must show the same messages in
// the same order and leave the same bytes.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import {
  changedBytes,
  connectEmulator,
  guidance,
  openPage,
  plugSettled,
  press,
  recordUsbCalls,
  startBrowser,
} from "./harness.mjs";

let session;
let emulator;
let images;

// A browser of its own for each case: what one case leaves open in the
// browser's USB service cannot meet the next.
beforeEach(async () => {
  session = await startBrowser();
});

afterEach(async () => {
  await session?.close();
  session = undefined;
});

before(async () => {
  emulator = await connectEmulator();
  images = {};
  for (const name of ["old", "upgraded", "interrupted", "bad-checksum"]) {
    images[name] = await emulator.bytes(`image ${name}`);
  }
});

after(() => emulator?.close());

const found = (name) => [`info: Found Controller: ${name}`, "upgrade: on"];
const kUpgraded = ["status: 54464", "info: Old USB Configuration found", "info: Upgraded"];

// The native program's Look for Device and Upgrade on a chip set up by `setup`.
async function nativeRun(setup) {
  for (const line of setup) await emulator.send(line);
  const answer = await emulator.send("native");
  const seen = answer.slice(answer.indexOf(" ") + 1).split("|");
  return { seen, bytes: await emulator.bytes() };
}

// The same presses on the page, on a chip set up again the same way.
async function pageRun(setup, presses = ["look", "upgrade"]) {
  await plugSettled(session, emulator, setup);
  const opened = await openPage(session);
  for (const id of presses) await press(opened.page, id);
  return {
    ...opened,
    seenNow: opened.seen,
    seen: await opened.seen(),
    bytes: await emulator.bytes(),
    guidance: await guidance(opened.page),
  };
}

// Both programs on the same chip: the page's run, checked against the native one.
async function sameAsNative(setup, presses) {
  const native = await nativeRun(setup);
  const web = await pageRun(setup, presses);
  assert.deepEqual(web.seen, native.seen, "the page's messages differ from the program's");
  assert.deepEqual(changedBytes(native.bytes, web.bytes), [], "the page left other bytes");
  assert.deepEqual(web.problems, []);
  return web;
}

// The emulator's lines that plug a chip and arm its faults.
const plug = (name, ...then) => [`plug ${name}`, ...then];

// Wait until the emulator holds `count` transfers that the chip never
// answered (a few seconds at most).
async function untilHeld(count) {
  for (let i = 0; i < 200; ++i) {
    if ((await emulator.send("count held")) === String(count)) return;
    await sleep(25);
  }
  throw new Error(`the emulator never held ${count} unanswered transfers`);
}

describe("the page on the emulated FT232R", () => {
  test("upgrades an old controller, changing only bytes 4, 5, 126 and 127", async () => {
    const web = await sameAsNative(plug("old"));
    assert.deepEqual(web.seen, [...found("USB Temperature Controller"), ...kUpgraded]);
    assert.deepEqual(changedBytes(images.old, web.bytes), [4, 5, 126, 127]);
    assert.deepEqual(web.bytes, images.upgraded);
    assert.equal(await emulator.send("count write"), "6");  // words 2, 2, 3, 62, 62, 63
    // Opened and written without claiming the interface or resetting the chip.
    assert.equal(await emulator.send("count claims"), "0");
    assert.equal(await emulator.send("count resets"), "0");
    assert.equal(await web.page.textContent("#status"), "54464");
    assert.equal(await web.page.textContent("#last-message"), "Upgraded");
    // Beside the product id read, the controller as it is now, and what to
    // do: nothing says 54464 is still the configuration.
    assert.equal(await web.page.isVisible("#now"), true);
    assert.match(await web.page.textContent("#now"), /^Upgraded to 24577 \(0x6001\): unplug it and plug it back in$/);
    assert.match(await web.page.textContent(".hint"), /the one Upgrade found before it changed anything/);
    assert.equal(web.guidance, "upgraded");
    assert.match(await web.page.textContent("#guidance"), /Only the product id and its checksum were changed/);
    await web.close();
  });

  test("before the first press nothing has asked the browser's USB, shown or kept anything", async () => {
    // The page runs both operations once as it starts, on a simulated
    // controller of the module's own: none of it may reach the user's.
    await plugSettled(session, emulator, plug("old"));
    const opened = await openPage(session, { beforeLoad: (page) => page.addInitScript(recordUsbCalls) });
    const untouched = () =>
      opened.page.evaluate(() => ({
        calls: window.thermaportUsbCalls.map((call) => call.name),
        choosers: window.thermaportChoosers.length,
        stored: localStorage.length,
        status: document.getElementById("status").textContent,
        message: document.getElementById("last-message").textContent,
        upgrade: document.getElementById("upgrade").disabled,
      }));
    assert.deepEqual(await untouched(), {
      calls: [],
      choosers: 0,
      stored: 0,
      status: "none yet",
      message: "none yet",
      upgrade: true,
    });
    assert.deepEqual(await opened.seen(), []);
    assert.equal(await guidance(opened.page), "");
    assert.equal(await emulator.send("count transfers"), "0");
    // The first operations are the user's own, as on a page that never warmed up.
    await press(opened.page, "look");
    await press(opened.page, "upgrade");
    assert.deepEqual(await opened.seen(), [...found("USB Temperature Controller"), ...kUpgraded]);
    assert.deepEqual(await emulator.bytes(), images.upgraded);
    assert.deepEqual(opened.problems, []);
    await opened.close();
  });

  test("an upgraded controller: nothing is written", async () => {
    const web = await sameAsNative(plug("upgraded"));
    assert.deepEqual(web.seen, [
      ...found("USB Temperature Controller"),
      "status: 24577",
      "info: Upgrade not needed on this controller",
    ]);
    assert.deepEqual(web.bytes, images.upgraded);
    assert.equal(await emulator.send("count write"), "0");
    await web.close();
  });

  test("a bad checksum: nothing is written, and the messages say so", async () => {
    const web = await sameAsNative(plug("bad-checksum"));
    assert.deepEqual(web.seen, [
      ...found("USB Temperature Controller"),
      "error: FT_EE_Read  - EEPROM read failed...",
      "status: 0",
      "info: USB device not recognized",
    ]);
    assert.deepEqual(web.bytes, images["bad-checksum"]);
    assert.equal(await emulator.send("count write"), "0");
    assert.equal(web.guidance, "read-failed");
    assert.match(await web.page.textContent("#guidance"), /checksum is wrong\). Nothing was written/);
    await web.close();
  });

  test("a stall at each write: sent again, or the chip left valid and finished next time", async () => {
    // Six writes: word 2 twice, word 3, word 62 twice, word 63.
    for (let k = 0; k < 6; ++k) {
      // Once: the write is sent again and the upgrade lands.
      const once = await sameAsNative(plug("old", `fail write ${k} stall`));
      assert.deepEqual(once.bytes, images.upgraded, `one stall at write ${k}`);
      await once.close();

      // From then on: undone as far as the chip allows; a genuine chip has
      // committed the id pair by write 2.
      const lasting = await sameAsNative(plug("old", `fail write ${k} stall lasting`));
      assert.deepEqual(lasting.seen.slice(-2), [
        "info: Old USB Configuration found",
        "error: FT_EE_Program - EEPROM write failed...",
      ]);
      assert.deepEqual(lasting.bytes, k < 3 ? images.old : images.interrupted, `stalls from write ${k}`);
      // What the chip was found to hold afterwards says which.
      assert.equal(lasting.guidance, k < 3 ? "write-failed" : "finish-cut-short");
      assert.match(
        await lasting.page.textContent("#guidance"),
        k < 3 ? /Nothing was changed/ : /part of it was written\. Press Upgrade again/,
      );
      await emulator.send("clear-faults");
      await press(lasting.page, "upgrade");
      assert.deepEqual((await lasting.seenNow()).slice(-3), kUpgraded, `upgraded again after write ${k}`);
      assert.deepEqual(await emulator.bytes(), images.upgraded);
      await lasting.close();
    }
  });

  test("an unplug during the write: as read or interrupted, and the next Upgrade finishes it", async () => {
    for (const [writes, left, name] of [
      [1, "old", "USB Temperature Controller"],
      [3, "interrupted", "FT232R USB UART"],
    ]) {
      const web = await sameAsNative(plug("old", `vanish-after-writes ${writes}`));
      assert.deepEqual(web.seen.slice(-2), [
        "info: Old USB Configuration found",
        "error: FT_EE_Program - Device not found...",
      ]);
      assert.deepEqual(web.bytes, images[left]);
      assert.equal(web.guidance, "unplugged-writing");
      assert.match(await web.page.textContent("#guidance"), /the next Upgrade finishes/);

      // Plugged back in, it comes up from what its EEPROM now holds.
      await emulator.send("unplug");
      await session.devicesListed(0);
      await emulator.send("replug");
      await session.devicesListed(1);
      await press(web.page, "look");
      await press(web.page, "upgrade");
      // Upgrade is still on: Look for Device only names the device again.
      assert.deepEqual((await web.seenNow()).slice(-4), [`info: Found Controller: ${name}`, ...kUpgraded]);
      assert.deepEqual(await emulator.bytes(), images.upgraded);
      await web.close();
    }
  });

  test("a transfer never answered: given up at its timeout, sent again, and the upgrade lands", async () => {
    // The glue waits 5 s for each transfer, then closes the device, which
    // is its only way to cancel one: Chromium discards the pending URB. The
    // backend opens the device again and the rules send the request again.
    for (const [fault, what] of [
      ["fail write 2 silent-after-done", "word 3 written, its answer lost: the id pair landed"],
      ["fail read 0 silent", "the first read, one of the 64 sent at once"],
    ]) {
      const web = await sameAsNative(plug("old", fault));
      assert.deepEqual(web.seen, [...found("USB Temperature Controller"), ...kUpgraded], what);
      assert.deepEqual(web.bytes, images.upgraded, what);
      assert.equal(web.guidance, "upgraded", what);
      assert.equal(await emulator.send("count discards"), "1", what);
      assert.equal(await emulator.send("count held"), "0", what);
      await web.close();
    }
  });

  test("a transfer still pending when the page or the browser closes is let go with it", async () => {
    for (const closing of ["page", "browser"]) {
      await plugSettled(session, emulator, plug("old", "fail read 0 silent"));
      const opened = await openPage(session);
      await press(opened.page, "look");
      // Not awaited: the upgrade waits on the transfer the chip keeps.
      opened.page.click("#upgrade").catch(() => {});
      await untilHeld(1);
      if (closing === "page") {
        await opened.close();
      } else {
        await session.close();
        session = undefined;
      }
      await untilHeld(0);
      assert.deepEqual(await emulator.bytes(), images.old, closing);
    }
    // The emulator goes on serving: the next browser upgrades a chip.
    session = await startBrowser();
    const web = await pageRun(plug("old"));
    assert.deepEqual(web.bytes, images.upgraded);
    await web.close();
  });

  test("the interrupted state is finished by the next Upgrade", async () => {
    const web = await sameAsNative(plug("interrupted"));
    assert.deepEqual(web.seen, [...found("FT232R USB UART"), ...kUpgraded]);
    assert.deepEqual(changedBytes(images.interrupted, web.bytes), [126, 127]);
    assert.deepEqual(web.bytes, images.upgraded);
    await web.close();
  });

  test("access refused: the program's messages, then how to apply the udev rule", async () => {
    // Not against the native program here: the browser names a device it
    // may not open, where the libusb backend must open it to read its name.
    const web = await pageRun(plug("old", "refuse-open 1"));
    assert.deepEqual(web.seen, [
      ...found("USB Temperature Controller"),
      "error: Open_USB_Device_By_Serial_Number - Device not opened...",
      "info: Error Opening",
    ]);
    assert.deepEqual(web.bytes, images.old);
    assert.equal(await emulator.send("count transfers"), "0");
    assert.equal(web.guidance, "linux-access");
    const advice = await web.page.textContent("#guidance");
    assert.match(advice, /ATTR\{idVendor\}=="0403", ATTR\{idProduct\}=="d4c0", TAG\+="uaccess"/);
    assert.match(advice, /sudo install -m 644 60-thermaport.rules \/etc\/udev\/rules.d\/ && sudo udevadm/);
    assert.deepEqual(web.problems, []);
    await web.close();

    // An upgraded chip the system will not hand over: known from its id.
    const held = await pageRun(plug("upgraded", "refuse-open 1"));
    assert.equal(held.guidance, "already-upgraded");
    assert.equal(await emulator.send("count write"), "0");
    await held.close();
  });

  test("a browser without WebUSB: which browsers work, and the programs instead", async () => {
    await plugSettled(session, emulator, ["plug old"]);
    const opened = await openPage(session, {
      beforeLoad: (page) => page.addInitScript(() => delete Navigator.prototype.usb),
    });
    const { page } = opened;
    assert.equal(await page.isVisible("#no-webusb"), true);
    const notice = await page.textContent("#no-webusb");
    assert.match(notice, /Chrome, Edge and Opera/);
    assert.deepEqual(
      await page.$$eval("#no-webusb a", (links) => links.map((a) => a.getAttribute("href"))),
      // The files scripts/package.sh makes, put beside the page.
      ["thermaport-1.0.1.0-setup.exe", "thermaport_1.0.1_amd64.deb", "?demo"],
    );
    assert.equal(await page.isDisabled("#look"), true);
    assert.equal(await emulator.send("count transfers"), "0");
    assert.deepEqual(opened.problems, []);
    await opened.close();
  });

  test("the demo upgrades its simulated controller and leaves real devices alone", async () => {
    await plugSettled(session, emulator, ["plug old"]);
    const opened = await openPage(session, { query: "?demo" });
    assert.equal(await opened.page.isVisible("#demo-note"), true);
    await press(opened.page, "look");
    await press(opened.page, "upgrade");
    assert.deepEqual(await opened.seen(), [...found("USB Temperature Controller"), ...kUpgraded]);
    assert.equal(await emulator.send("count transfers"), "0");
    assert.deepEqual(await emulator.bytes(), images.old);
    assert.deepEqual(opened.problems, []);
    await opened.close();
  });

  test("another maker's FTDI adapter, or another kind of chip: not a controller, and nothing written", async () => {
    const adapter = await pageRun(plug("other"));
    assert.deepEqual(adapter.seen, [
      ...found("USB-Serial Cable"),
      "error: Open_USB_Device_By_Serial_Number - Device not found...",
      "info: Error Opening",
    ]);
    assert.equal(adapter.guidance, "no-controller");
    assert.match(await adapter.page.textContent("#guidance"), /No controller is plugged in.*Nothing was written/);
    assert.equal(await emulator.send("count read"), "0");
    assert.equal(await emulator.send("count write"), "0");
    await adapter.close();

    const searched = await pageRun(plug("other"), ["look"]);
    assert.equal(searched.guidance, "not-a-controller");
    assert.match(await searched.page.textContent("#guidance"), /not a Quorvex controller.*Nothing was written/);
    await searched.close();

    const chip = await pageRun(plug("other-chip"));
    assert.deepEqual(chip.seen.slice(-3), [
      "error: FT_EE_Read  - Other error ...",
      "status: 0",
      "info: USB device not recognized",
    ]);
    assert.equal(chip.guidance, "other-chip");
    assert.match(await chip.page.textContent("#guidance"), /another kind of FTDI chip.*nothing was written/);
    assert.equal(await emulator.send("count read"), "0");
    await chip.close();
  });

  test("the controller gone before Upgrade: nothing found, and what to do", async () => {
    await plugSettled(session, emulator, plug("old"));
    const opened = await openPage(session);
    await press(opened.page, "look");
    await emulator.send("unplug");
    await session.devicesListed(0);
    await press(opened.page, "upgrade");
    assert.equal((await opened.seen()).at(-1), "info: No Quorvex Controller Found");
    assert.equal(await guidance(opened.page), "no-device");
    assert.match(await opened.page.textContent("#guidance"), /Nothing was written/);
    await opened.close();
  });
});
