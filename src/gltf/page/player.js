// The morph page's player: plays a morph exported as glTF 2.0 (.glb) with three.js. The page
// holds the file's bytes (a data block with the id "agim-glb"); a .glb dropped on the page
// replaces it. Bundled with three.js into one classic script, so the page works when opened
// from a local folder with no network.
//
// The file: one mesh whose morph targets are the models of the sequence, an animation "Morph"
// with a weight key for every step of the engine (the morph timer's interval apart) and, when
// exported turning, an animation "Turntable" turning the node "Turntable" a rotation tick at a
// time. Its scene's extras ("agim") give the schedule, the models' names and the colouring.
//
// window.agimPlayer is the page's interface for scripts and tests: ready (a promise), step,
// steps, playing, turning, setStep(k), play(), pause(), setTurntable(on), setViewSize(w, h),
// positionsAt(k) (the morphed vertex positions three.js computes at step k, base64 of float32
// x, y, z in the mesh's own space) and errors (what went wrong, as shown on the page).
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

const CSS = `
html, body { margin: 0; height: 100%; background: #fff; color: #222; font: 13px system-ui, sans-serif; }
#agim-app { display: flex; flex-direction: column; height: 100%; }
#agim-view { flex: 1 1 auto; position: relative; min-height: 120px; overflow: hidden; }
#agim-view.fixed { flex: none; }
#agim-view canvas { display: block; width: 100%; height: 100%; outline: none; touch-action: none; }
#agim-info { position: absolute; left: 10px; top: 8px; padding: 4px 8px; border-radius: 4px;
  background: rgba(255, 255, 255, 0.85); pointer-events: none; line-height: 1.5; }
#agim-info .title { font-weight: 600; }
#agim-legend span { display: inline-block; width: 12px; height: 12px; margin: 0 4px 0 8px;
  vertical-align: -2px; border: 1px solid #888; }
#agim-error { position: absolute; left: 10px; bottom: 8px; right: 10px; color: #a00; white-space: pre-wrap; }
#agim-drop { position: absolute; inset: 0; display: none; align-items: center; justify-content: center;
  background: rgba(80, 120, 200, 0.15); border: 3px dashed #58c; font-size: 18px; pointer-events: none; }
#agim-view.dropping #agim-drop { display: flex; }
#agim-bar { display: flex; flex-wrap: wrap; align-items: center; gap: 6px 12px; padding: 6px 10px;
  border-top: 1px solid #ccc; background: #f3f3f3; }
#agim-bar button { min-width: 64px; }
#agim-scrub { flex: 1 1 240px; min-width: 120px; }
#agim-step { min-width: 110px; font-variant-numeric: tabular-nums; }
#agim-hint { color: #666; }
`;

function element(tag, attributes = {}, parent = null, text = '') {
	const e = document.createElement(tag);
	for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, value);
	if (text) e.textContent = text;
	if (parent) parent.appendChild(e);
	return e;
}

function bytesFromBase64(text) {
	const binary = atob(text.replace(/\s+/g, ''));
	const bytes = new Uint8Array(binary.length);
	for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
	return bytes.buffer;
}

function base64FromBytes(bytes) {
	let binary = '';
	for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
	return btoa(binary);
}

class MorphPlayer {
	constructor() {
		element('style', {}, document.head, CSS);
		const app = element('div', { id: 'agim-app' }, document.body);
		this.view = element('div', { id: 'agim-view' }, app);
		this.info = element('div', { id: 'agim-info' }, this.view);
		this.titleLine = element('div', { class: 'title' }, this.info);
		this.stageLine = element('div', {}, this.info);
		this.legend = element('div', { id: 'agim-legend' }, this.info);
		this.errorBox = element('div', { id: 'agim-error', role: 'alert' }, this.view);
		element('div', { id: 'agim-drop' }, this.view, 'Drop a .glb morph here');

		const bar = element('div', { id: 'agim-bar' }, app);
		this.playButton = element('button', { id: 'agim-play', type: 'button', title: 'Play or pause the morph (Space)' }, bar, 'Pause');
		this.scrub = element('input', { id: 'agim-scrub', type: 'range', min: '0', max: '0', step: '1', value: '0',
			title: 'The morph step shown (Left / Right: one step)' }, bar);
		this.stepLabel = element('span', { id: 'agim-step' }, bar, 'Step 0 / 0');
		const turnLabel = element('label', { title: 'Turn the model about the turntable axis (R)' }, bar);
		this.turnBox = element('input', { id: 'agim-turntable', type: 'checkbox' }, turnLabel);
		turnLabel.appendChild(document.createTextNode(' Turntable'));
		this.resetButton = element('button', { id: 'agim-reset', type: 'button', title: 'Back to the exported view (Home)' }, bar, 'Reset view');
		element('span', { id: 'agim-hint' }, bar,
			'Drag to orbit, right drag to pan, wheel to zoom; Space plays or pauses, Left / Right step, R turns, Home frames');

		this.errors = [];
		this.steps = 0;
		this.playing = false;
		this.turning = false;
		this.clock = new THREE.Timer();
		this.scene = new THREE.Scene();
		this.scene.background = new THREE.Color(0xffffff);
		this.camera = new THREE.PerspectiveCamera(45, 1, 0.01, 100);
		this.scene.add(this.camera);
		// Lights fixed to the eye, as in the viewer: a head light and a weaker one from above left.
		this.scene.add(new THREE.AmbientLight(0xffffff, 0.25 * Math.PI));
		for (const [x, y, z, intensity] of [[0, 0, 1, 0.7], [-0.5, 1, 0.5, 0.3]]) {
			const light = new THREE.DirectionalLight(0xffffff, intensity * Math.PI);
			light.position.set(x, y, z);
			this.camera.add(light);
			this.camera.add(light.target);
		}

		try {
			this.renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
		} catch (e) {
			this.fail('This browser cannot draw with WebGL: ' + e.message);
			return;
		}
		this.renderer.setPixelRatio(window.devicePixelRatio || 1);
		this.view.insertBefore(this.renderer.domElement, this.info);
		this.renderer.domElement.tabIndex = 0;
		this.controls = new OrbitControls(this.camera, this.renderer.domElement);
		this.controls.addEventListener('change', () => this.followNearFar());

		this.playButton.addEventListener('click', () => (this.playing ? this.pause() : this.play()));
		this.scrub.addEventListener('input', () => this.setStep(Number(this.scrub.value)));
		this.turnBox.addEventListener('change', () => this.setTurntable(this.turnBox.checked));
		this.resetButton.addEventListener('click', () => this.resetView());
		document.addEventListener('keydown', (event) => this.key(event));
		this.view.addEventListener('dragover', (event) => {
			event.preventDefault();
			this.view.classList.add('dropping');
		});
		this.view.addEventListener('dragleave', () => this.view.classList.remove('dropping'));
		this.view.addEventListener('drop', (event) => this.drop(event));
		new ResizeObserver(() => this.resize()).observe(this.view);
		this.resize();
		this.renderer.setAnimationLoop(() => this.frame());
	}

	fail(message) {
		this.errors.push(message);
		this.errorBox.textContent = this.errors.join('\n');
	}

	open(buffer, name) {
		return new Promise((resolve) => {
			new GLTFLoader().parse(buffer, '', (gltf) => {
				try {
					this.show(gltf, name);
				} catch (e) {
					this.fail(name + ': ' + e.message);
				}
				resolve();
			}, (e) => {
				this.fail(name + ': not a morph this page can play: ' + (e && e.message ? e.message : e));
				resolve();
			});
		});
	}

	show(gltf, name) {
		if (this.model) {
			this.scene.remove(this.model);
			this.mixer.stopAllAction();
		}
		const agim = (gltf.scene.userData && gltf.scene.userData.agim) || {};
		this.model = gltf.scene;
		this.scene.add(this.model);
		this.agim = agim;
		this.mesh = null;
		this.model.traverse((o) => {
			if (!this.mesh && o.isMesh && o.morphTargetInfluences) this.mesh = o;
		});
		this.turntable = this.model.getObjectByName('Turntable');
		this.mixer = new THREE.AnimationMixer(this.model);
		const morphClip = gltf.animations.find((c) => c.name === 'Morph');
		this.morphAction = morphClip ? this.mixer.clipAction(morphClip) : null;
		this.keyTimes = morphClip ? morphClip.tracks[0].times : new Float32Array([0]);
		this.steps = this.keyTimes.length - 1;
		this.stepSeconds = agim.stepSeconds || (this.steps > 0 ? this.keyTimes[1] - this.keyTimes[0] : 0.05);
		let turnClip = gltf.animations.find((c) => c.name === 'Turntable');
		const exportedTurning = Boolean(turnClip);
		if (!turnClip && this.turntable) turnClip = this.makeTurnClip(this.turntable, agim);
		this.turnAction = turnClip ? this.mixer.clipAction(turnClip) : null;
		for (const action of [this.morphAction, this.turnAction]) {
			if (!action) continue;
			action.setLoop(THREE.LoopRepeat, Infinity);
			action.play();
			action.paused = true;
		}

		this.titleLine.textContent = name;
		this.legend.textContent = '';
		if (agim.colour === 'level' && Array.isArray(agim.levelColours)) {
			this.legend.appendChild(document.createTextNode('Current level:'));
			for (const [level, r, g, b] of agim.levelColours) {
				element('span', { style: `background: rgb(${r}, ${g}, ${b})` }, this.legend);
				this.legend.appendChild(document.createTextNode(String(level)));
			}
		}
		this.scrub.max = String(this.steps);
		this.setupCamera(gltf);
		this.setStep(0);
		this.setTurntable(exportedTurning);
		if (this.steps > 0) this.play();
		else this.pause();
	}

	// A turn of the node about its own axis, a rotation tick at a time, for files exported
	// without one: the same keys the export writes.
	makeTurnClip(node, agim) {
		const seconds = agim.turnSeconds || 0.07;
		const degrees = agim.turnDegrees || 3;
		const ticks = Math.round(360 / degrees);
		const start = node.quaternion.clone();
		const times = [];
		const values = [];
		const turn = new THREE.Quaternion();
		const axis = new THREE.Vector3(0, 0, 1);
		for (let j = 0; j <= ticks; j++) {
			times.push(j * seconds);
			turn.setFromAxisAngle(axis, -THREE.MathUtils.degToRad(j * degrees));
			const q = start.clone().multiply(turn);
			values.push(q.x, q.y, q.z, q.w);
		}
		const track = new THREE.QuaternionKeyframeTrack(node.name + '.quaternion', times, values);
		return new THREE.AnimationClip('Turntable', -1, [track]);
	}

	setupCamera(gltf) {
		this.model.updateMatrixWorld(true);
		const source = gltf.cameras && gltf.cameras[0];
		const position = new THREE.Vector3();
		const rotation = new THREE.Quaternion();
		const scale = new THREE.Vector3();
		const sphere = new THREE.Box3().setFromObject(this.model).getBoundingSphere(new THREE.Sphere());
		if (source && source.isPerspectiveCamera) {
			source.matrixWorld.decompose(position, rotation, scale);
			this.camera.fov = source.fov;
			this.camera.near = source.near;
			this.camera.far = source.far;
		} else {
			position.copy(sphere.center).add(new THREE.Vector3(0, 0.5, 0.87).multiplyScalar(sphere.radius * 2.6));
			rotation.setFromRotationMatrix(new THREE.Matrix4().lookAt(position, sphere.center, new THREE.Vector3(0, 1, 0)));
			this.camera.near = sphere.radius * 0.05;
			this.camera.far = sphere.radius * 10;
		}
		const target = Array.isArray(this.agim.viewTarget) ? new THREE.Vector3().fromArray(this.agim.viewTarget) : sphere.center.clone();
		this.home = { position, rotation, target, near: this.camera.near, far: this.camera.far };
		this.sphere = sphere;
		this.resetView();
	}

	resetView() {
		if (!this.home) return;
		this.camera.position.copy(this.home.position);
		this.camera.quaternion.copy(this.home.rotation);
		// Orbits turn about the view's own up direction.
		this.camera.up.set(0, 1, 0).applyQuaternion(this.home.rotation);
		this.camera.near = this.home.near;
		this.camera.far = this.home.far;
		this.camera.updateProjectionMatrix();
		this.controls.target.copy(this.home.target);
		this.controls.update();
		this.camera.position.copy(this.home.position);
		this.camera.quaternion.copy(this.home.rotation);
		this.camera.updateMatrixWorld(true);
	}

	// After a camera move, near and far follow the model's sphere as the viewer's do.
	followNearFar() {
		if (!this.sphere) return;
		const d = this.camera.position.distanceTo(this.sphere.center);
		const r = this.sphere.radius;
		this.camera.near = Math.max(0.9 * (d - r), 0.01 * r);
		this.camera.far = Math.max(d + 2 * r, this.camera.near * 2);
		this.camera.updateProjectionMatrix();
	}

	resize() {
		if (!this.renderer) return;
		const w = Math.max(1, this.view.clientWidth);
		const h = Math.max(1, this.view.clientHeight);
		this.renderer.setSize(w, h, false);
		this.camera.aspect = w / h;
		this.camera.updateProjectionMatrix();
	}

	setViewSize(width, height) {
		this.view.classList.add('fixed');
		this.view.style.width = width + 'px';
		this.view.style.height = height + 'px';
		this.resize();
		this.render();
	}

	get step() {
		if (!this.morphAction) return 0;
		// Key times are single-precision: a key's time may fall a hair short of k steps.
		return Math.min(this.steps, Math.floor(this.morphAction.time / this.stepSeconds + 1e-3));
	}

	setStep(k) {
		if (!this.morphAction) return;
		k = Math.max(0, Math.min(this.steps, Math.round(k)));
		// The key's own time, so the weights are the key's exactly.
		this.morphAction.time = this.keyTimes[k];
		this.mixer.update(0);
		this.showStep(k);
		this.render();
	}

	play() {
		if (!this.morphAction || this.steps === 0) return;
		if (this.step >= this.steps) this.morphAction.time = 0;
		this.playing = true;
		this.morphAction.paused = false;
		this.playButton.textContent = 'Pause';
	}

	pause() {
		this.playing = false;
		if (this.morphAction) this.morphAction.paused = true;
		this.playButton.textContent = 'Play';
	}

	setTurntable(on) {
		this.turning = Boolean(on && this.turnAction);
		this.turnBox.checked = this.turning;
		this.turnBox.disabled = !this.turnAction;
		if (this.turnAction) this.turnAction.paused = !this.turning;
	}

	showStep(k) {
		this.scrub.value = String(k);
		this.stepLabel.textContent = `Step ${k} / ${this.steps}`;
		const models = this.agim.models || [];
		const stage = this.agim.stageSteps || 17;
		if (models.length > 0) {
			const count = models.length;
			const from = Math.floor(k / stage) % count;
			const to = (from + 1) % count;
			this.stageLine.textContent = count > 1
				? `Model ${from + 1} of ${count} (${models[from]}) toward ${models[to]}, step ${k % stage} of ${stage}`
				: `Model 1 of 1 (${models[0]})`;
		}
	}

	key(event) {
		const tag = event.target && event.target.tagName;
		if (tag === 'INPUT' || tag === 'BUTTON' || event.ctrlKey || event.metaKey || event.altKey) return;
		if (event.key === ' ') {
			this.playing ? this.pause() : this.play();
		} else if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
			this.pause();
			this.setStep(this.step + (event.key === 'ArrowRight' ? 1 : -1));
		} else if (event.key === 'r' || event.key === 'R') {
			this.setTurntable(!this.turning);
		} else if (event.key === 'Home' || event.key === 'f' || event.key === 'F') {
			this.resetView();
		} else {
			return;
		}
		event.preventDefault();
	}

	drop(event) {
		event.preventDefault();
		this.view.classList.remove('dropping');
		const file = event.dataTransfer && event.dataTransfer.files[0];
		if (!file) return;
		file.arrayBuffer().then((buffer) => this.open(buffer, file.name));
	}

	frame() {
		const now = performance.now();
		this.clock.update(now);
		const dt = Math.min(this.clock.getDelta(), 0.1);
		if (this.mixer && (this.playing || this.turning)) {
			this.mixer.update(dt);
			if (this.playing) this.showStep(this.step);
		}
		this.render();
	}

	render() {
		if (this.renderer) this.renderer.render(this.scene, this.camera);
	}

	// The morphed positions three.js computes for every vertex at step k (the mesh's own space).
	positionsAt(k) {
		if (!this.mesh) return '';
		this.pause();
		this.setStep(k);
		const count = this.mesh.geometry.attributes.position.count;
		const out = new Float32Array(3 * count);
		const v = new THREE.Vector3();
		for (let i = 0; i < count; i++) {
			this.mesh.getVertexPosition(i, v);
			out[3 * i] = v.x;
			out[3 * i + 1] = v.y;
			out[3 * i + 2] = v.z;
		}
		return base64FromBytes(new Uint8Array(out.buffer));
	}
}

function start() {
	const player = new MorphPlayer();
	const api = {
		get step() { return player.step; },
		get steps() { return player.steps; },
		get playing() { return player.playing; },
		get turning() { return player.turning; },
		get errors() { return player.errors.slice(); },
		get vertexCount() { return player.mesh ? player.mesh.geometry.attributes.position.count : 0; },
		setStep: (k) => player.setStep(k),
		play: () => player.play(),
		pause: () => player.pause(),
		setTurntable: (on) => player.setTurntable(on),
		setViewSize: (w, h) => player.setViewSize(w, h),
		positionsAt: (k) => player.positionsAt(k),
	};
	window.addEventListener('error', (event) => player.fail(String(event.message)));
	window.addEventListener('unhandledrejection', (event) => player.fail(String(event.reason)));
	const data = document.getElementById('agim-glb');
	if (!player.renderer) {
		api.ready = Promise.resolve();
	} else if (data && data.textContent.trim()) {
		api.ready = player.open(bytesFromBase64(data.textContent), data.dataset.name || 'morph.glb');
	} else {
		player.fail('No morph in this page: drop a .glb exported by the AGIM viewer here.');
		api.ready = Promise.resolve();
	}
	window.agimPlayer = api;
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
