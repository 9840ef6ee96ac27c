// The official Supabase client against a fresh qcm-backend: whatever it sends, the backend must
// understand. Usage: node wire_test.mjs <path of qcm-backend> <bank folder>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [backendBin, bankDir] = process.argv.slice(2);
if (!backendBin || !bankDir) {
  console.error('usage: node wire_test.mjs <qcm-backend> <bank folder>');
  process.exit(2);
}

let createClient;
try {
  ({ createClient } = await import('@supabase/supabase-js'));
} catch {
  console.error('@supabase/supabase-js is missing: run "npm ci --prefix tests/wire" first');
  process.exit(1);
}

const dataDir = mkdtempSync(join(tmpdir(), 'qcm-wire-'));
let server;

function startBackend() {
  const env = execFileSync(backendBin, ['--data-dir', dataDir, '--bank', bankDir, '--print-env'], {
    encoding: 'utf8',
  });
  const anonKey = /SUPABASE_ANON_KEY=(\S+)/.exec(env)?.[1];
  assert.ok(anonKey, `--print-env gave no anon key: ${env}`);
  server = spawn(backendBin, ['--data-dir', dataDir, '--bank', bankDir, '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`qcm-backend did not start: ${out}`)), 20000);
    server.on('exit', (code) => reject(new Error(`qcm-backend exited (${code}): ${out}`)));
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], anonKey });
      }
    });
  });
}

function client(url, anonKey) {
  return createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  });
}

const steps = [];
const step = (name, fn) => steps.push({ name, fn });

function ok(result, what) {
  assert.equal(result.error, null, `${what}: ${JSON.stringify(result.error)}`);
  return result.data;
}

const ctx = {};

step('sign-up with full_name gives a session', async () => {
  const data = ok(
    await ctx.alice.auth.signUp({
      email: 'alice@example.fr',
      password: 'secret123',
      options: { data: { full_name: 'Alice Léger' } },
    }),
    'signUp',
  );
  assert.ok(data.user?.id, 'no user');
  assert.ok(data.session?.access_token, 'no session');
  assert.equal(data.user.user_metadata.full_name, 'Alice Léger');
});

step('sign-in with a wrong password', async () => {
  const { data, error } = await ctx.alice.auth.signInWithPassword({
    email: 'alice@example.fr',
    password: 'mauvais',
  });
  assert.ok(error, 'no error');
  assert.equal(error.message, 'Invalid login credentials');
  assert.equal(error.status, 400);
  assert.equal(error.code, 'invalid_credentials');
  assert.equal(data.user, null);
});

step('sign-in', async () => {
  const data = ok(
    await ctx.alice.auth.signInWithPassword({ email: 'alice@example.fr', password: 'secret123' }),
    'signInWithPassword',
  );
  assert.ok(data.session.refresh_token);
  ctx.aliceId = data.user.id;
  const me = ok(await ctx.alice.auth.getUser(), 'getUser');
  assert.equal(me.user.id, ctx.aliceId);
});

step('the bank with the anon key alone', async () => {
  const rows = ok(
    await ctx.anon.from('qcm_questions').select('*').eq('category', 'metar'),
    'select bank',
  );
  assert.equal(rows.length, 3);
  assert.ok(Array.isArray(rows[0].answers), 'answers is not an array');
  assert.equal(typeof rows[0].answers[0].isCorrect, 'boolean');
  // The fixture bank has no stable ids: the column is there, null.
  assert.ok('question_id' in rows[0], 'no question_id column');
  assert.equal(rows[0].question_id, null);
  // Nor figures: the column is there, null.
  assert.ok('figure' in rows[0], 'no figure column');
  assert.equal(rows[0].figure, null);
  const counted = await ctx.anon.from('qcm_questions').select('*', { count: 'exact', head: true });
  assert.equal(counted.error, null, `count: ${JSON.stringify(counted.error)}`);
  assert.equal(counted.count, 39);
  const one = ok(
    await ctx.anon.from('qcm_questions').select('id,question').eq('category', 'metar').limit(1).single(),
    'single',
  );
  assert.deepEqual(Object.keys(one), ['id', 'question']);
});

step('own rows: insert, read, upsert, update', async () => {
  const inserted = ok(
    await ctx.alice
      .from('qcm_sessions')
      .insert({
        user_id: ctx.aliceId,
        module: 'Module 06 - Météorologie',
        score: 2,
        total: 3,
        percentage: 66.67,
        time_spent: 41.5,
        mistakes: JSON.stringify([{ question: 'Q « 1 » & 2 + 3' }]),
      })
      .select(),
    'insert session',
  );
  assert.equal(inserted.length, 1);
  ok(
    await ctx.alice.from('qcm_sessions').insert({ user_id: ctx.aliceId, module: 'Module 07', score: 1, total: 1 }),
    'insert minimal',
  );
  const sessions = ok(
    await ctx.alice
      .from('qcm_sessions')
      .select('*')
      .eq('user_id', ctx.aliceId)
      .order('created_at', { ascending: false }),
    'select sessions',
  );
  assert.equal(sessions.length, 2);
  assert.equal(sessions[0].module, 'Module 07');
  assert.equal(sessions[1].percentage, 66.67);
  assert.equal(JSON.parse(sessions[1].mistakes)[0].question, 'Q « 1 » & 2 + 3');
  const byModule = ok(
    await ctx.alice.from('qcm_sessions').select('*').eq('module', 'Module 06 - Météorologie'),
    'filter with accents and spaces',
  );
  assert.equal(byModule.length, 1);

  for (const total of [10, 25]) {
    ok(
      await ctx.alice
        .from('qcm_user_stats')
        .upsert({ user_id: ctx.aliceId, total_questions: total, total_correct: 5 }, { onConflict: 'user_id' }),
      'upsert stats',
    );
  }
  ok(
    await ctx.alice
      .from('qcm_user_stats')
      .update({ streak_days: 3, last_session: new Date().toISOString() })
      .eq('user_id', ctx.aliceId),
    'update stats',
  );
  const stats = ok(await ctx.alice.from('qcm_user_stats').select('*').eq('user_id', ctx.aliceId), 'select stats');
  assert.equal(stats.length, 1);
  assert.equal(stats[0].total_questions, 25);
  assert.equal(stats[0].streak_days, 3);

  ok(
    await ctx.alice
      .from('qcm_module_stats')
      .upsert(
        { user_id: ctx.aliceId, module: 'Module 06 - Météorologie', attempts: 1, best_score: 66.67 },
        { onConflict: 'user_id,module' },
      ),
    'upsert module stats',
  );
  const maybe = ok(
    await ctx.alice.from('qcm_module_stats').select('*').eq('module', 'absent').maybeSingle(),
    'maybeSingle',
  );
  assert.equal(maybe, null);
});

step("another user's row is refused", async () => {
  const data = ok(
    await ctx.bob.auth.signUp({ email: 'bob@example.fr', password: 'secret456' }),
    'signUp bob',
  );
  const bobId = data.user.id;
  const { error } = await ctx.alice.from('qcm_sessions').insert({ user_id: bobId, module: 'm' });
  assert.ok(error, 'no error');
  assert.equal(error.code, '42501');
  const seen = ok(await ctx.bob.from('qcm_sessions').select('*'), 'bob select');
  assert.equal(seen.length, 0);
  const { error: moved } = await ctx.alice
    .from('qcm_user_stats')
    .update({ user_id: bobId })
    .eq('user_id', ctx.aliceId);
  assert.equal(moved?.code, '42501');
});

step('sessions recorded in one call', async () => {
  const session = (n, score) => ({
    client_id: `00000000-0000-4000-8000-00000000000${n}`,
    module: 'Module 06 - Météorologie',
    score,
    total: 4,
    percentage: score * 25,
    time_spent: 30.5,
    mistakes: '[]',
    recorded_at: '2026-12-22T10:00:00',
  });
  const call = (client, sessions) => client.rpc('qcm_record_progress', { payload: { sessions } });
  const first = ok(await call(ctx.alice, [session(1, 3), session(2, 4)]), 'rpc');
  assert.equal(first.sessions.length, 2);
  assert.equal(first.sessions[1].client_id, session(2).client_id);
  const meteo = first.module_stats.find((row) => row.module === 'Module 06 - Météorologie');
  assert.equal(meteo.attempts, 3); // the upserted row above had one
  const again = ok(await call(ctx.alice, [session(2, 4)]), 'rpc again');
  assert.equal(again.sessions.length, 0);
  assert.deepEqual(again.user_stats, first.user_stats);
  const refused = await call(ctx.anon, [session(3, 1)]);
  assert.equal(refused.error?.code, '42501');
  const missing = await ctx.alice.rpc('qcm_absent', { payload: {} });
  assert.equal(missing.error?.code, 'PGRST202');
  assert.equal(missing.status, 404);
});

step('session refresh', async () => {
  const before = (await ctx.alice.auth.getSession()).data.session;
  const data = ok(await ctx.alice.auth.refreshSession(), 'refreshSession');
  assert.ok(data.session.access_token);
  assert.notEqual(data.session.refresh_token, before.refresh_token);
  ok(await ctx.alice.from('qcm_sessions').select('*').eq('user_id', ctx.aliceId), 'select after refresh');
  const spent = await ctx.anon.auth.refreshSession({ refresh_token: before.refresh_token });
  assert.ok(spent.error, 'a spent refresh token was accepted');
  assert.equal(spent.error.code, 'refresh_token_already_used');
});

step('password-reset mail and sign-out', async () => {
  ok(await ctx.bob.auth.resetPasswordForEmail('bob@example.fr'), 'resetPasswordForEmail');
  ok(await ctx.bob.auth.signOut(), 'signOut');
  const after = await ctx.bob.auth.getSession();
  assert.equal(after.data.session, null);
});

let failed = false;
try {
  const { url, anonKey } = await startBackend();
  ctx.anon = client(url, anonKey);
  ctx.alice = client(url, anonKey);
  ctx.bob = client(url, anonKey);
  for (const { name, fn } of steps) {
    try {
      await fn();
      console.log(`ok - ${name}`);
    } catch (e) {
      failed = true;
      console.error(`not ok - ${name}\n  ${e.stack ?? e}`);
      break;
    }
  }
} catch (e) {
  failed = true;
  console.error(`not ok - start-up\n  ${e.stack ?? e}`);
} finally {
  if (server && server.exitCode === null) {
    server.removeAllListeners('exit');
    const exited = new Promise((resolve) => server.on('exit', resolve));
    server.kill('SIGTERM');
    await exited;
  }
  rmSync(dataDir, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
