// Our FSRS-6 scheduler against the reference implementation: a thousand random review histories
// go through ts-fsrs and through our scheduler (fsrs_replay); after every review both must give
// the same state and learning step, and stability, difficulty and due date within 1e-6 (days).
// The review log's replay of all of them shuffled together must end on the same cards as the steps.
// Usage: node fsrs_reference_test.mjs <path of fsrs_replay>   (FSRS_SEED=n for another draw)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

const [replayBin] = process.argv.slice(2);
if (!replayBin) {
  console.error('usage: node fsrs_reference_test.mjs <fsrs_replay>');
  process.exit(2);
}

let tsfsrs;
try {
  tsfsrs = await import('ts-fsrs');
} catch {
  console.error('ts-fsrs is missing: run "npm ci --prefix tests/wire" first');
  process.exit(1);
}
const { fsrs, createEmptyCard, default_w, Rating } = tsfsrs;

// Every option spelled out, as our scheduler's defaults are: FSRS-6's published weights, 90 %
// retention, no fuzz, and the short-term steps (1 and 10 minutes to learn, 10 to relearn).
const reference = fsrs({
  w: [...default_w],
  request_retention: 0.9,
  maximum_interval: 36500,
  enable_fuzz: false,
  enable_short_term: true,
  learning_steps: ['1m', '10m'],
  relearning_steps: ['10m'],
});
assert.equal(default_w.length, 21, 'ts-fsrs does not give the 21 FSRS-6 weights');

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const TOLERANCE = 1e-6;

function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const seed = Number(process.env.FSRS_SEED ?? 20261223);
const rand = mulberry32(seed);
const pick = (n) => Math.floor(rand() * n);

// The next review's distance from the last one: the same sitting, later the same day or across
// midnight, around the due date (early, on time, late), days, or years away.
function gap(card, last) {
  const k = rand();
  if (k < 0.05) return 0;
  if (k < 0.25) return pick(30 * MINUTE);
  if (k < 0.4) return pick(30 * HOUR);
  if (k < 0.65) return Math.max(0, Math.round((card.due.getTime() - last) * (0.5 + rand())));
  if (k < 0.9) return pick(60 * DAY);
  return pick(3000 * DAY);
}

// Wrong answers, right after the 50/50 joker, right: the three grades the application gives.
function grade() {
  const k = rand();
  if (k < 0.25) return Rating.Again;
  if (k < 0.4) return Rating.Hard;
  return Rating.Good;
}

const histories = [];
const expected = [];
for (let h = 0; h < 1000; ++h) {
  // Any millisecond between 2015 and 2035.
  let time = Date.UTC(2015, 0, 1) + pick(20 * 365 * DAY);
  let card = createEmptyCard(new Date(time));
  const reviews = [];
  const steps = [];
  const length = 1 + pick(40);
  for (let i = 0; i < length; ++i) {
    if (i > 0) time += gap(card, time);
    const g = grade();
    card = reference.next(card, new Date(time), g).card;
    reviews.push([time, g]);
    steps.push([card.state, card.stability, card.difficulty, card.due.getTime(), card.learning_steps]);
  }
  histories.push({ id: `h${h}`, reviews });
  expected.push(steps);
}

const ours = JSON.parse(
  execFileSync(replayBin, { input: JSON.stringify(histories), encoding: 'utf8', maxBuffer: 1 << 28 }),
);
assert.equal(ours.length, histories.length, 'fsrs_replay did not answer every history');

let reviewCount = 0;
const worst = { stability: 0, difficulty: 0, due: 0 };
const failures = [];
for (let h = 0; h < histories.length; ++h) {
  const got = ours[h];
  assert.equal(got.id, histories[h].id);
  assert.equal(got.steps.length, expected[h].length, `${got.id}: wrong number of steps`);
  // The replay runs the same scheduler: it must end exactly where the steps did.
  const last = got.steps[got.steps.length - 1];
  if (JSON.stringify(got.replayed) !== JSON.stringify(last)) {
    failures.push(`${got.id}: the log's replay ends on ${JSON.stringify(got.replayed)}, not ${JSON.stringify(last)}`);
  }
  for (let i = 0; i < expected[h].length; ++i) {
    ++reviewCount;
    const [state, s, d, due, step] = expected[h][i];
    const [oState, oS, oD, oDue, oStep] = got.steps[i];
    const dS = Math.abs(s - oS);
    const dD = Math.abs(d - oD);
    const dDue = Math.abs(due - oDue) / DAY;
    worst.stability = Math.max(worst.stability, dS);
    worst.difficulty = Math.max(worst.difficulty, dD);
    worst.due = Math.max(worst.due, dDue);
    if (state !== oState || step !== oStep || dS > TOLERANCE || dD > TOLERANCE || dDue > TOLERANCE) {
      failures.push(
        `${got.id} review ${i + 1} of ${expected[h].length} ` +
          `(${JSON.stringify(histories[h].reviews.slice(0, i + 1))}): ` +
          `ts-fsrs ${JSON.stringify(expected[h][i])}, ours ${JSON.stringify(got.steps[i])}`,
      );
    }
  }
}

console.log(`seed ${seed}: ${histories.length} histories, ${reviewCount} reviews`);
console.log(
  `largest differences: stability ${worst.stability}, difficulty ${worst.difficulty}, ` +
    `due ${worst.due} days`,
);
if (failures.length > 0) {
  console.error(`not ok - ${failures.length} reviews differ from ts-fsrs; the first ones:`);
  for (const failure of failures.slice(0, 10)) console.error(`  ${failure}`);
  process.exit(1);
}
console.log('ok - our scheduler agrees with ts-fsrs');
