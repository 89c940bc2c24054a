// Drives the morph page in headless Chromium over the DevTools protocol (through a pipe, so no
// port is opened) as a user would, and writes what it saw for the test to judge:
//   node drive_page.mjs CHROMIUM PAGE OUTDIR WIDTHxHEIGHT STEP...
// OUTDIR gets report.json, play-{a,b}.png and pause-{a,b}.png (the view while playing and while
// paused, some time apart), step-K.png (the view at step K, overlays hidden) and
// positions-K.f32 (the vertex positions three.js computes at step K, float32 x, y, z).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [chromium, page, outDir, size, ...stepArgs] = process.argv.slice(2);
const [width, height] = size.split('x').map(Number);
const steps = stepArgs.map(Number);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One DevTools connection: messages are JSON texts each ended by a zero byte.
class DevTools {
	constructor(proc) {
		this.send_ = proc.stdio[3];
		this.id = 0;
		this.pending = new Map();
		this.handlers = [];
		let buffered = Buffer.alloc(0);
		proc.stdio[4].on('data', (chunk) => {
			buffered = Buffer.concat([buffered, chunk]);
			let end;
			while ((end = buffered.indexOf(0)) >= 0) {
				const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
				buffered = buffered.subarray(end + 1);
				this.dispatch(message);
			}
		});
	}
	dispatch(message) {
		if (message.id !== undefined && this.pending.has(message.id)) {
			const { resolve, reject, method } = this.pending.get(message.id);
			this.pending.delete(message.id);
			if (message.error) reject(new Error(method + ': ' + message.error.message));
			else resolve(message.result);
			return;
		}
		for (const handler of this.handlers) handler(message);
	}
	call(method, params = {}, sessionId = undefined) {
		const id = ++this.id;
		const message = { id, method, params };
		if (sessionId) message.sessionId = sessionId;
		return new Promise((resolve, reject) => {
			this.pending.set(id, { resolve, reject, method });
			this.send_.write(JSON.stringify(message) + '\0');
		});
	}
}

const profile = mkdtempSync(join(tmpdir(), 'agim-chromium-'));
const browser = spawn(chromium, [
	'--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
	'--disable-component-update', '--disable-sync', '--no-first-run', '--no-default-browser-check',
	// WebGL without a GPU: Chromium's software rasteriser, which it asks to be named.
	'--enable-unsafe-swiftshader', '--use-angle=swiftshader',
	`--user-data-dir=${profile}`, '--remote-debugging-pipe', `--window-size=${width},${height + 200}`,
], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let browserLog = '';
browser.stderr.on('data', (chunk) => { browserLog = (browserLog + chunk.toString()).slice(-8000); });

const report = { consoleErrors: [], consoleWarnings: [], pageErrors: [], steps: [] };
const timer = setTimeout(() => finish('the page did not finish within 150 s'), 150000);

async function finish(problem) {
	clearTimeout(timer);
	if (problem) report.problem = problem;
	writeFileSync(join(outDir, 'report.json'), JSON.stringify(report, null, 1));
	browser.kill('SIGKILL');
	try { rmSync(profile, { recursive: true, force: true }); } catch {}
	process.exit(problem ? 1 : 0);
}

try {
	const devtools = new DevTools(browser);
	const { targetId } = await devtools.call('Target.createTarget', { url: 'about:blank' });
	const { sessionId } = await devtools.call('Target.attachToTarget', { targetId, flatten: true });
	const call = (method, params) => devtools.call(method, params, sessionId);
	devtools.handlers.push((m) => {
		if (m.sessionId !== sessionId) return;
		if (m.method === 'Runtime.consoleAPICalled' && (m.params.type === 'error' || m.params.type === 'warning'))
			report[m.params.type === 'error' ? 'consoleErrors' : 'consoleWarnings'].push(
				m.params.args.map((a) => a.value ?? a.description).join(' '));
		if (m.method === 'Runtime.exceptionThrown')
			report.consoleErrors.push('exception: ' + (m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text));
		if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error')
			report.consoleErrors.push('log: ' + m.params.entry.text);
	});
	await call('Runtime.enable');
	await call('Log.enable');
	await call('Page.enable');
	await call('Emulation.setDeviceMetricsOverride', { width, height: height + 200, deviceScaleFactor: 1, mobile: false });
	const loaded = new Promise((resolve) => devtools.handlers.push((m) => {
		if (m.sessionId === sessionId && m.method === 'Page.loadEventFired') resolve();
	}));
	await call('Page.navigate', { url: pathToFileURL(page).href });
	await loaded;
	const evaluate = async (expression) => {
		const r = await call('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
		if (r.exceptionDetails) throw new Error(expression + ': ' + (r.exceptionDetails.exception?.description ?? r.exceptionDetails.text));
		return r.result.value;
	};
	await evaluate('window.agimPlayer.ready');
	await evaluate(`window.agimPlayer.setViewSize(${width}, ${height})`);
	report.vertexCount = await evaluate('window.agimPlayer.vertexCount');
	report.steps_ = await evaluate('window.agimPlayer.steps');
	report.playingAtStart = await evaluate('window.agimPlayer.playing');
	const view = await evaluate('(() => { const r = document.getElementById("agim-view").getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()');
	const shot = async (name) => {
		const { data } = await call('Page.captureScreenshot', {
			format: 'png', clip: { x: view[0], y: view[1], width: view[2], height: view[3], scale: 1 },
		});
		writeFileSync(join(outDir, name), Buffer.from(data, 'base64'));
		return data;
	};
	const click = async (id) => {
		const [x, y] = await evaluate(`(() => { const r = document.getElementById("${id}").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
		for (const type of ['mousePressed', 'mouseReleased'])
			await call('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
	};

	// Playing: the picture moves. Paused (the button clicked): it holds still.
	await sleep(300);
	const playA = await shot('play-a.png');
	await sleep(400);
	const playB = await shot('play-b.png');
	report.playDiffers = playA !== playB;
	await click('agim-play');
	report.playingAfterClick = await evaluate('window.agimPlayer.playing');
	report.buttonAfterClick = await evaluate('document.getElementById("agim-play").textContent');
	await sleep(100);
	const pauseA = await shot('pause-a.png');
	await sleep(400);
	const pauseB = await shot('pause-b.png');
	report.pauseEqual = pauseA === pauseB;

	// The scrubber moved to each step asked (as a drag ends: its value, then its input event);
	// the view without its overlays, and the positions three.js computes there.
	await evaluate('document.getElementById("agim-info").style.display = "none"');
	for (const k of steps) {
		await evaluate(`(() => { const s = document.getElementById("agim-scrub"); s.value = "${k}"; s.dispatchEvent(new Event("input", { bubbles: true })); })()`);
		const landed = await evaluate('window.agimPlayer.step');
		const label = await evaluate('document.getElementById("agim-step").textContent');
		await sleep(50);
		await shot(`step-${k}.png`);
		const positions = await evaluate(`window.agimPlayer.positionsAt(${k})`);
		writeFileSync(join(outDir, `positions-${k}.f32`), Buffer.from(positions, 'base64'));
		report.steps.push({ asked: k, landed, label });
	}
	report.pageErrors = await evaluate('window.agimPlayer.errors');
	report.renderer = await evaluate('(() => { const c = document.createElement("canvas").getContext("webgl2"); return c ? c.getParameter(c.RENDERER) : "no WebGL 2"; })()');
	await finish('');
} catch (e) {
	report.browserLog = browserLog;
	await finish(String(e && e.stack ? e.stack : e));
}
