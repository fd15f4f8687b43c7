// The browser's device chooser, for real: headful Chromium on the run's
// X display, answered from the keyboard, on an origin the test policy grants
// nothing, so that every device comes through the chooser as it does for a
// person. Chromium keeps a chosen device by vendor id, product id and serial
// number, and every controller carries the same one: choosing one grants the
// page all of them. Look for Device brings up the chooser every time, so that
// the user can always pick another controller, and the page then upgrades
// exactly the one picked; Cancel does nothing at all.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";

import { answerChooser, connectEmulator, grantedTo, guidance, openPage, press, startBrowser } from "./harness.mjs";

let session;
let emulator;
let images;

beforeEach(async () => {
  session = await startBrowser({ headless: false });
});

afterEach(async () => {
  await session?.close();
  session = undefined;
});

before(async () => {
  emulator = await connectEmulator();
  images = {
    old: await emulator.bytes("image old"),
    upgraded: await emulator.bytes("image upgraded"),
    second: await emulator.bytes("image old-second"),
  };
});

after(() => emulator?.close());

const kController = "USB Temperature Controller";
const kSecond = "USB Temperature Controller B";
const kCutShort = "FT232R USB UART";
const kOtherMakers = "USB-Serial Cable";

const choosers = (page) => page.evaluate(() => window.thermaportChoosers.length);

// Press Look for Device and answer the chooser with its `choose`-th device;
// the name the search then gives the device picked.
async function lookAndChoose(page, choose) {
  const count = (await choosers(page)) + 1;
  const pressing = press(page, "look");
  assert.equal(await answerChooser(page, { count, choose }), "chosen");
  await pressing;
  const named = (await page.evaluate(() => window.thermaportSeen))
    .filter((line) => line.startsWith("info: Found Controller: "))
    .at(-1);
  return named?.slice("info: Found Controller: ".length);
}

// Look for Device until the device picked is `wanted`: the chooser lists
// its devices in no fixed order, so each row is tried in turn.
async function chooseThrough(page, wanted) {
  for (let choose = 1; choose <= 3; ++choose) {
    if ((await lookAndChoose(page, choose)) === wanted) return;
  }
  assert.fail(`${wanted} never came up in the chooser`);
}

// Plug in (or add beside) and wait until the browser has seen the chip: the
// policy's origin lists every chip plugged in.
async function plugged(lines, total) {
  for (const line of lines) await emulator.send(line);
  await session.devicesListed(total);
}

describe("the device chooser", () => {
  test("two controllers: the one picked is upgraded, and then the other", async () => {
    await plugged(["plug old", "add old-second"], 2);
    const { page, seen, problems, close } = await openPage(session, { origin: session.chooserOrigin });
    const chips = { [kController]: 0, [kSecond]: 1 };
    const bytesOf = (name) => emulator.bytes(`eeprom ${chips[name]}`);
    const before = { [kController]: images.old, [kSecond]: images.second };

    const picked = await lookAndChoose(page, 1);
    assert.ok(picked in chips, `picked ${picked}`);
    const other = picked === kController ? kSecond : kController;
    // One chosen grants both: the same ids and serial number.
    assert.equal((await grantedTo(page)).length, 2);
    await press(page, "upgrade");
    assert.deepEqual((await seen()).slice(-2), ["info: Old USB Configuration found", "info: Upgraded"]);
    assert.notDeepEqual(await bytesOf(picked), before[picked], "the one picked is upgraded");
    assert.deepEqual(await bytesOf(other), before[other], "the other is untouched");
    assert.equal(await emulator.send(`count read ${chips[other]}`), "0", "and not even read");

    // The chooser comes up again, though both are granted now.
    await chooseThrough(page, other);
    await press(page, "upgrade");
    assert.deepEqual((await seen()).slice(-2), ["info: Old USB Configuration found", "info: Upgraded"]);
    assert.notDeepEqual(await bytesOf(other), before[other], "then the other");
    assert.deepEqual((await emulator.bytes(`eeprom ${chips[kController]}`)), images.upgraded);
    assert.deepEqual(problems, []);
    await close();
  });

  test("every Look for Device asks, a returning user too, and what is picked is used", async () => {
    await plugged(["plug old"], 1);
    const first = await openPage(session, { origin: session.chooserOrigin });
    await chooseThrough(first.page, kController);
    assert.deepEqual((await first.seen()).slice(-2), [`info: Found Controller: ${kController}`, "upgrade: on"]);

    // Back on the page later, in the same browser: the device is granted,
    // and the chooser comes up all the same.
    const again = await openPage(session, { origin: session.chooserOrigin, context: first.context });
    assert.equal(await lookAndChoose(again.page, 1), kController);
    assert.equal(await choosers(again.page), 1);
    await press(again.page, "upgrade");
    assert.equal((await again.seen()).at(-1), "info: Upgraded");
    assert.deepEqual(await emulator.bytes(), images.upgraded);
    assert.deepEqual(again.problems, []);
    await again.close();
    await first.close();
  });

  test("another maker's FT232R picked is said to be no controller; the controller is picked next", async () => {
    await plugged(["plug other"], 1);
    const { page, seen, problems, close } = await openPage(session, { origin: session.chooserOrigin });
    await chooseThrough(page, kOtherMakers);
    assert.equal(await guidance(page), "not-a-controller");

    await plugged(["add old"], 2);
    await chooseThrough(page, kController);
    await press(page, "upgrade");
    assert.equal((await seen()).at(-1), "info: Upgraded");
    assert.deepEqual(await emulator.bytes(), images.upgraded);
    assert.deepEqual(problems, []);
    await close();
  });

  test("a controller upgraded on this visit, still plugged in, and one cut short beside it", async () => {
    await plugged(["plug old"], 1);
    const { page, seen, problems, close } = await openPage(session, { origin: session.chooserOrigin });
    await chooseThrough(page, kController);
    await press(page, "upgrade");
    assert.equal((await seen()).at(-1), "info: Upgraded");

    // Until it is plugged in again it still names itself as before. Beside
    // it, a controller whose upgrade was cut short: no serial number, so
    // the browser has not granted it.
    await plugged(["add interrupted"], 2);
    assert.deepEqual((await grantedTo(page)).length, 1);
    await chooseThrough(page, kCutShort);
    assert.equal(await guidance(page), "perhaps-cut-short");

    // The first one put away, the next Upgrade finishes the second.
    await plugged(["pull-others"], 1);
    await press(page, "upgrade");
    assert.deepEqual((await seen()).slice(-2), ["info: Old USB Configuration found", "info: Upgraded"]);
    assert.deepEqual(await emulator.bytes(), images.upgraded);
    assert.deepEqual(problems, []);
    await close();
  });

  test("Cancel does nothing: no message, the Upgrade button as it was, and says so", async () => {
    await plugged(["plug interrupted"], 1);
    const { page, seen, close } = await openPage(session, { origin: session.chooserOrigin });
    await chooseThrough(page, kCutShort);
    const before = await seen();

    for (const replugged of [false, true]) {
      if (replugged) {
        // Plugged in again, a device without a serial number is granted no more.
        await emulator.send("unplug");
        await session.devicesListed(0);
        await emulator.send("replug");
        await session.devicesListed(1);
        assert.deepEqual(await grantedTo(page), []);
      }
      const count = (await choosers(page)) + 1;
      const pressing = press(page, "look");
      assert.equal(await answerChooser(page, { count, choose: 0 }), "NotFoundError");
      await pressing;
      assert.deepEqual(await seen(), before, "no message, no change to the Upgrade button");
      assert.equal(await guidance(page), "chooser-cancelled");
      assert.match(await page.textContent("#guidance"), /nothing was done and nothing was written/);
    }
    assert.equal(await page.isDisabled("#upgrade"), false);
    await close();
  });
});
