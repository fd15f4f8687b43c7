// The browser's floor for the page's upgrade: the same WebUSB requests, in
// the same batches, sent by a bare document of the page's origin (no Wasm,
// no page script, no EEPROM rules, nothing drawn). What the page takes
// beyond it is the page's own time.
//
// The requests are the page's own, recorded in one run of the page
// (the harness's recordUsbCalls): every navigator.usb and USBDevice call,
// with when it was made and when it settled. Calls made while others of the same batch were still out (the
// page's read-ahead sends 64 reads at once) form one batch; a call made
// once all before it had settled starts the next one. The floor sends each
// batch at once and waits for all of it before the next, as the page did.

// The recorded calls of each operation (between the page's marks
// thermaport:operation-start and -end), in batches: for each batch its
// calls, and when it started and when its last call settled.
export function batchesOf(calls, operations) {
  return operations.map(({ start, end }) => {
    const batches = [];
    for (const call of calls.filter((c) => c.start >= start && c.start <= end)) {
      if (batches.length === 0 || call.start >= batches.at(-1).end) {
        batches.push({ start: call.start, end: call.end, calls: [] });
      }
      const batch = batches.at(-1);
      const { name, setup, length, data } = call;
      batch.calls.push({ name, setup, length, data });
      batch.end = Math.max(batch.end, call.end);
    }
    return batches;
  });
}

// The time spent waiting on the browser's requests: from each batch's
// first call to its last answer.
export function requestTime(operations) {
  return operations.flat().reduce((sum, batch) => sum + (batch.end - batch.start), 0);
}

// In the bare document: a button for each operation, as the page has, that
// sends the operation's batches, each batch at once, to the first granted
// device of vendor 0x0403. A press is timed from its click handler, as the
// page times its own, to the last answer; window.thermaportFloor collects
// { total, requests } for each press (requests: the time spent waiting on
// requests), in milliseconds.
export function installFloor(operations) {
  let device = null;
  const send = async (call) => {
    switch (call.name) {
      case "getDevices":
        device = (await navigator.usb.getDevices()).find((d) => d.vendorId === 0x0403) ?? device;
        return;
      case "open":
        return device.open();
      case "close":
        return device.close();
      case "controlTransferIn":
        return device.controlTransferIn(call.setup, call.length);
      case "controlTransferOut":
        return device.controlTransferOut(call.setup, call.data && new Uint8Array(call.data));
    }
    throw new Error(`unknown call ${call.name}`);
  };
  window.thermaportFloor = [];
  // Resolves once `count` presses are over (awaited without polling).
  let waiting = [];
  window.thermaportFloorDone = (count) =>
    new Promise((resolve) => {
      waiting.push({ count, resolve });
      window.thermaportFloorSettle();
    });
  window.thermaportFloorSettle = () => {
    const due = waiting.filter((w) => window.thermaportFloor.length >= w.count);
    waiting = waiting.filter((w) => !due.includes(w));
    for (const w of due) w.resolve();
  };
  operations.forEach((batches, index) => {
    const button = document.createElement("button");
    button.id = `operation-${index}`;
    button.textContent = `Operation ${index + 1}`;
    button.addEventListener("click", async () => {
      const start = performance.now();
      let requests = 0;
      for (const batch of batches) {
        const sent = performance.now();
        await Promise.all(batch.calls.map(send));
        requests += performance.now() - sent;
      }
      window.thermaportFloor.push({ total: performance.now() - start, requests });
      window.thermaportFloorSettle();
    });
    document.body.append(button);
  });
}
