// The browser's USB, as the WebUSB backend (browser_usb_emscripten.cpp)
// asks for it: each call does one thing on navigator.usb and hands back
// plain values — the transfer's status or the name of the error it met.
// What those mean for the chip is decided in the module, not here.

// deviceVersion as the BCD of bcdDevice (0x0600 for an FT232R): Chromium
// splits the high byte, then one nibble each.
export function bcdDevice(device) {
  return (
    ((device.deviceVersionMajor & 0xff) << 8) |
    ((device.deviceVersionMinor & 0x0f) << 4) |
    (device.deviceVersionSubminor & 0x0f)
  );
}

function answerOf(error) {
  return error && typeof error.name === "string" ? error.name : "Error";
}

// How long a device still listed after a failed transfer may take to be
// reported unplugged.
const kUnplugSettleMs = 500;

// `usb` is navigator.usb, or undefined where the browser has no WebUSB;
// `timers` has setTimeout and clearTimeout (the page's own, or a test's).
export function createUsbGlue(usb, timers = globalThis) {
  const devices = new Map(); // our number -> USBDevice
  const numbers = new WeakMap(); // USBDevice -> our number
  let nextNumber = 1;
  let listed = [];

  const numberOf = (device) => {
    let number = numbers.get(device);
    if (number === undefined) {
      number = nextNumber++;
      numbers.set(device, number);
    }
    devices.set(number, device);
    return number;
  };

  // The transfers' outcomes, as `take` makes each from its answer and its
  // result (null for an error); "timeout" for each still out once `ms` have
  // passed, and the device then closed, which cancels what it still holds.
  // They were sent together, so one timer serves them all: a batch of 64
  // reads sets one, not 64, while the page waits on it.
  function settle(ms, device, transfers, take) {
    return new Promise((resolve) => {
      if (transfers.length === 0) return resolve([]);
      const outcomes = new Array(transfers.length);
      let left = transfers.length;
      let over = false;
      const timer = timers.setTimeout(() => {
        over = true;
        for (let i = 0; i < outcomes.length; ++i) {
          if (outcomes[i] === undefined) outcomes[i] = take("timeout", null);
        }
        device
          .close()
          .catch(() => {})
          .then(() => resolve(outcomes));
      }, ms);
      const settled = (i, outcome) => {
        if (over) return;
        outcomes[i] = outcome;
        if (--left > 0) return;
        over = true;
        timers.clearTimeout(timer);
        resolve(outcomes);
      };
      transfers.forEach((transfer, i) =>
        transfer.then(
          (result) => settled(i, take(result.status, result)),
          (error) => settled(i, take(answerOf(error), null)),
        ),
      );
    });
  }

  // A read's outcome: its answer and the bytes that arrived.
  const inOutcome = (answer, result) => {
    const view = result && result.data;
    const data = view ? new Uint8Array(view.buffer, view.byteOffset, view.byteLength) : new Uint8Array();
    return { answer, data };
  };
  const outOutcome = (answer) => answer;
  const vendorSetup = (request, value, index) => ({
    requestType: "vendor",
    recipient: "device",
    request,
    value,
    index,
  });

  return {
    available() {
      return Boolean(usb);
    },

    // Granted devices of this vendor; their details stay until the next list.
    async list(vendorId) {
      listed = [];
      try {
        const all = await usb.getDevices();
        listed = all
          .filter((device) => device.vendorId === vendorId)
          .map((device) => ({
            number: numberOf(device),
            vendorId: device.vendorId,
            productId: device.productId,
            bcdDevice: bcdDevice(device),
            productName: device.productName ?? null,
            serialNumber: device.serialNumber ?? null,
          }));
        return "ok";
      } catch (error) {
        return answerOf(error);
      }
    },
    count() {
      return listed.length;
    },
    device(index) {
      return listed[index];
    },

    // Whether the browser still lists the device among the granted ones,
    // asked after a transfer failed. A browser tells of an unplug some time
    // after the transfers it broke have failed, so a device still listed is
    // given a moment to be reported gone.
    async connected(number) {
      const device = devices.get(number);
      const listed = async () => {
        try {
          return Boolean(device) && (await usb.getDevices()).includes(device);
        } catch {
          return false;
        }
      };
      if (!(await listed())) return false;
      await new Promise((resolve) => {
        const gone = (event) => {
          if (event.device === device) done();
        };
        const done = () => {
          timers.clearTimeout(timer);
          usb.removeEventListener("disconnect", gone);
          resolve();
        };
        const timer = timers.setTimeout(done, kUnplugSettleMs);
        usb.addEventListener("disconnect", gone);
      });
      return listed();
    },

    // The browser's device chooser: { answer, number } with the number of
    // the device chosen, 0 when none was.
    async choose(filters) {
      try {
        const device = await usb.requestDevice({ filters });
        return { answer: "ok", number: numberOf(device) };
      } catch (error) {
        return { answer: answerOf(error), number: 0 };
      }
    },

    async open(number) {
      const device = devices.get(number);
      if (!device) return "NotFoundError";
      try {
        await device.open();
        return "ok";
      } catch (error) {
        return answerOf(error);
      }
    },

    async close(number) {
      const device = devices.get(number);
      if (!device) return "NotFoundError";
      try {
        if (device.opened) await device.close();
        return "ok";
      } catch (error) {
        return answerOf(error);
      }
    },

    // A vendor request to the device, IN: { answer, data } with the bytes
    // that arrived.
    async vendorIn(number, request, value, index, length, timeoutMs) {
      const [outcome] = await this.vendorInMany(number, request, value, [index], length, timeoutMs);
      return outcome;
    },

    // Vendor requests to the device, IN, one for each index, all sent at
    // once: [{ answer, data }] in the same order.
    async vendorInMany(number, request, value, indices, length, timeoutMs) {
      const device = devices.get(number);
      if (!device) return indices.map(() => inOutcome("NotFoundError", null));
      const transfers = indices.map((index) =>
        device.controlTransferIn(vendorSetup(request, value, index), length),
      );
      return settle(timeoutMs, device, transfers, inOutcome);
    },

    // A vendor request to the device, OUT, with no data stage: the answer.
    async vendorOut(number, request, value, index, timeoutMs) {
      const device = devices.get(number);
      if (!device) return "NotFoundError";
      const transfer = device.controlTransferOut(vendorSetup(request, value, index));
      const [answer] = await settle(timeoutMs, device, [transfer], outOutcome);
      return answer;
    },
  };
}
