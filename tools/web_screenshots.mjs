// Pictures of the page for the README, in the demo, taken in headless
// Chromium: the page after an upgrade at 1280x800 and at phone width
// (390x844), and a message box reached by the keyboard alone.
//   node tools/web_screenshots.mjs [dist/web] [docs]
// (needs tests/web's node modules: cd tests/web && npm ci)
import { join } from "node:path";

import { openPage, press, startBrowser } from "../tests/web/harness.mjs";

const [pageDir = "dist/web", out = "docs"] = process.argv.slice(2);
process.env.THERMAPORT_PAGE_DIR = pageDir;
const session = await startBrowser();
try {
  for (const [name, viewport] of [
    ["web-page.png", { width: 1280, height: 800 }],
    ["web-page-phone.png", { width: 390, height: 844 }],
  ]) {
    const opened = await openPage(session, { query: "?demo", viewport });
    await press(opened.page, "look");
    await press(opened.page, "upgrade");
    await opened.page.screenshot({ path: join(out, name), fullPage: name.includes("phone") });
    await opened.close();
  }

  // The keyboard alone: Tab to Look for Device, Return, and the message
  // box comes up with OK focused.
  const opened = await openPage(session, { query: "?demo", viewport: { width: 1280, height: 800 } });
  const { page } = opened;
  const focusOrder = [];
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press("Tab");
    focusOrder.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
  }
  console.log(`focus order: ${focusOrder.join(", ")}`);
  await page.focus("#look");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#box[open]");
  await page.screenshot({ path: join(out, "web-page-message.png") });
  await opened.close();
} finally {
  await session.close();
}
