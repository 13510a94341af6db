// The game's sound in the page: the mixer (a thread of the game) keeps a ring in the game's
// memory filled a little ahead; this copies it out one render quantum at a time and counts the
// frames it played, which is the game's clock of what is heard (once the first frames came). Control words (Int32):
// [0] frames written, [1] frames played, [2] quanta found short, [3] running, [4] rate.
class VelmoraOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.ring = new Float32Array(o.memory, o.ring, o.capacity * 2);
    this.ctrl = new Int32Array(o.memory, o.ctrl, 5);
    this.mask = o.capacity - 1;
    this.started = false;   // nothing counts as short before the first frames came
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const n = left.length;
    const written = Atomics.load(this.ctrl, 0);
    const played = this.ctrl[1];
    const ready = Math.max(0, Math.min((written - played) | 0, n));
    if (ready === 0 && !this.started) return true;
    this.started = true;
    let at = played & this.mask;
    for (let i = 0; i < ready; ++i) {
      left[i] = this.ring[2 * at];
      right[i] = this.ring[2 * at + 1];
      at = (at + 1) & this.mask;
    }
    // Short, the rest stays silent (outputs start zeroed) and still counts as played: the
    // clock goes on with the speaker, and the mixer skips what came too late.
    if (ready < n) Atomics.add(this.ctrl, 2, 1);
    Atomics.store(this.ctrl, 1, (played + n) | 0);
    Atomics.notify(this.ctrl, 1);
    return true;
  }
}

registerProcessor('velmora-output', VelmoraOutput);
