// The measured picture on a canvas: the view's pixels (the bodies already tinted), the sheet's
// working area, each body's marks in the colours of wirolit-measure's annotated pictures
// (measure/view_colours.h) at the view's pen width, a scale bar, and the points the user gives. A point is chosen by a click or, from the keyboard, by a cross-hair that the arrow
// keys move and Enter chooses.
import { NumberText } from "./numbers.js";

export const kMarkColours = {
  centroid: "rgb(230, 0, 0)",
  least: "rgb(0, 90, 255)",
  largest: "rgb(255, 140, 0)",
  axis: "rgb(0, 170, 0)",
  number: "rgb(0, 0, 0)",
  outline: "rgb(150, 0, 200)",
};

// The --through value (picture pixels, or sheet metres) of the view point (x, y).
export function ThroughOf(view, x, y) {
  const [a, b, c, d, e, f] = view.toThrough;
  return [a * x + b * y + c, d * x + e * y + f];
}

// The body (its number) shown at view pixel (x, y), or 0.
export function BodyAt(view, x, y) {
  const column = Math.floor(x), row = Math.floor(y);
  if (column < 0 || row < 0 || column >= view.width || row >= view.height) return 0;
  const k = view.hit[row * view.width + column];
  return k > 0 ? view.bodies[k - 1].number : 0;
}

// A length of about a fifth of the view, 1, 2 or 5 times a power of ten metres.
export function ScaleBarMetres(view) {
  const target = view.width / 5 / view.pixelsPerM;
  const power = 10 ** Math.floor(Math.log10(target));
  return [5, 2, 1].map((k) => k * power).find((m) => m <= target) ?? power;
}

export function ScaleBarText(metres) {
  return metres >= 1 ? `${NumberText(metres, 3)} m` : `${NumberText(metres * 1e3, 3)} mm`;
}

export class PictureView {
  constructor(canvas, onPoint) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d");
    this.view = null;
    this.selected = 0;
    this.cursor = null;
    this.points = [];
    this.onPoint = onPoint;
    canvas.addEventListener("click", (event) => {
      const [x, y] = this.ViewPoint(event);
      this.cursor = null;
      this.onPoint(x, y);
    });
    canvas.addEventListener("keydown", (event) => this.Key(event));
    canvas.addEventListener("blur", () => {
      this.cursor = null;
      this.Draw();
    });
  }

  // The view point under a pointer event.
  ViewPoint(event) {
    const box = this.canvas.getBoundingClientRect();
    return [(event.clientX - box.left) * (this.canvas.width / box.width),
            (event.clientY - box.top) * (this.canvas.height / box.height)];
  }

  Key(event) {
    if (!this.view) return;
    const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (event.key in steps) {
      event.preventDefault();
      const step = event.shiftKey ? 10 : 1;
      const [dx, dy] = steps[event.key];
      const [x, y] = this.cursor ?? [Math.floor(this.view.width / 2), Math.floor(this.view.height / 2)];
      this.cursor = [Math.min(Math.max(x + dx * step, 0), this.view.width - 1),
                     Math.min(Math.max(y + dy * step, 0), this.view.height - 1)];
      this.Draw();
    } else if ((event.key === "Enter" || event.key === " ") && this.cursor) {
      event.preventDefault();
      this.onPoint(this.cursor[0] + 0.5, this.cursor[1] + 0.5);
    } else if (event.key === "Escape" && this.cursor) {
      this.cursor = null;
      this.Draw();
    }
  }

  Show(view) {
    this.view = view;
    this.selected = 0;
    this.cursor = null;
    this.canvas.width = view.width;
    this.canvas.height = view.height;
    this.image = new ImageData(new Uint8ClampedArray(view.pixels.buffer, view.pixels.byteOffset,
                                                     view.width * view.height * 4),
                               view.width, view.height);
    this.Draw();
  }

  Draw() {
    const view = this.view;
    if (!view) return;
    const g = this.context;
    g.putImageData(this.image, 0, 0);
    const pen = view.penWidth;
    const mark = 6 * pen;
    g.lineCap = "round";
    const line = (colour, x, y, angleDeg, reach) => {
      const a = (angleDeg * Math.PI) / 180;
      g.strokeStyle = colour;
      g.beginPath();
      g.moveTo(x - Math.cos(a) * reach, y - Math.sin(a) * reach);
      g.lineTo(x + Math.cos(a) * reach, y + Math.sin(a) * reach);
      g.stroke();
    };
    g.lineWidth = pen;
    if (view.outline.length > 0) {
      g.strokeStyle = kMarkColours.outline;
      g.beginPath();
      view.outline.forEach(([x, y], i) => (i === 0 ? g.moveTo(x, y) : g.lineTo(x, y)));
      g.closePath();
      g.stroke();
    }
    for (const body of view.bodies) {
      const [cx, cy] = body.centroid;
      line(kMarkColours.least, cx, cy, body.principalDeg[0], body.reach);
      line(kMarkColours.largest, cx, cy, body.principalDeg[1], body.reach);
      const [tx, ty] = body.axis.through;
      if (body.axis.kind === "perpendicular") {
        g.strokeStyle = kMarkColours.axis;
        g.beginPath();
        g.arc(tx, ty, mark, 0, 2 * Math.PI);
        g.stroke();
        line(kMarkColours.axis, tx, ty, 0, mark);
        line(kMarkColours.axis, tx, ty, 90, mark);
      } else {
        const angle = { vertical: 90, horizontal: 0 }[body.axis.kind] ?? body.axis.angleDeg;
        line(kMarkColours.axis, tx, ty, angle, body.reach);
      }
      line(kMarkColours.centroid, cx, cy, 45, mark * Math.SQRT2);
      line(kMarkColours.centroid, cx, cy, -45, mark * Math.SQRT2);
      g.fillStyle = kMarkColours.number;
      g.font = `bold ${Math.round(3 * mark)}px sans-serif`;
      g.textBaseline = "top";
      g.fillText(String(body.number), cx + 1.5 * mark, cy + 1.5 * mark);
      if (body.number === this.selected) {
        const [x, y, w, h] = body.box;
        g.save();
        g.setLineDash([4 * pen, 3 * pen]);
        g.lineWidth = 2 * pen;
        g.strokeStyle = "rgb(0, 0, 0)";
        g.strokeRect(x - pen, y - pen, w + 2 * pen, h + 2 * pen);
        g.restore();
      }
    }
    this.DrawPoints(pen, mark);
    if (view.pixelsPerM) this.DrawScaleBar(pen);
    if (this.cursor) this.DrawCursor(pen, mark);
  }

  DrawPoints(pen, mark) {
    const g = this.context;
    g.strokeStyle = "rgb(220, 0, 120)";
    g.lineWidth = pen;
    g.beginPath();
    this.points.forEach(([x, y], i) => (i === 0 ? g.moveTo(x, y) : g.lineTo(x, y)));
    g.stroke();
    for (const [x, y] of this.points) {
      g.beginPath();
      g.arc(x, y, mark / 2, 0, 2 * Math.PI);
      g.stroke();
    }
  }

  DrawScaleBar(pen) {
    const view = this.view, g = this.context;
    const metres = ScaleBarMetres(view);
    const length = metres * view.pixelsPerM;
    const x = 4 * pen + 8, y = view.height - 8 * pen - 8;
    const size = Math.max(10, Math.round(12 * view.penWidth));
    g.font = `${size}px sans-serif`;
    const label = ScaleBarText(metres);
    const width = Math.max(length, g.measureText(label).width);
    g.fillStyle = "rgba(255, 255, 255, 0.85)";
    g.fillRect(x - 4, y - size - 8 - 2 * pen, width + 8, size + 12 + 4 * pen);
    g.fillStyle = "rgb(0, 0, 0)";
    g.fillRect(x, y, length, 2 * pen);
    g.textBaseline = "bottom";
    g.fillText(label, x, y - 2);
  }

  DrawCursor(pen, mark) {
    const g = this.context;
    const [x, y] = this.cursor;
    for (const [colour, width] of [["rgb(255, 255, 255)", 3 * pen], ["rgb(0, 0, 0)", pen]]) {
      g.strokeStyle = colour;
      g.lineWidth = width;
      g.beginPath();
      g.moveTo(x + 0.5 - 2 * mark, y + 0.5);
      g.lineTo(x + 0.5 + 2 * mark, y + 0.5);
      g.moveTo(x + 0.5, y + 0.5 - 2 * mark);
      g.lineTo(x + 0.5, y + 0.5 + 2 * mark);
      g.stroke();
    }
  }
}
