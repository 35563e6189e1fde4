"""The results of the model's run, written to the report (part of
cohencell_model)."""

from model_arith import *  # noqa: F401,F403
from model_reader import *  # noqa: F401,F403
from model_files import *  # noqa: F401,F403
from model_tables import *  # noqa: F401,F403

class ResultSteps:
    """Error propagation, refined angles, ratios, correction function, the
    d-spacing table and the residual sums."""

    def results(self, ns):
        """Ends the run from the names of its earlier parts (`ns`)."""
        a = ns.get("a")
        arc = ns.get("arc")
        b = ns.get("b")
        c = ns.get("c")
        ca = ns.get("ca")
        cb = ns.get("cb")
        cg = ns.get("cg")
        cmat = ns.get("cmat")
        code = ns.get("code")
        coef_a = ns.get("coef_a")
        coef_b = ns.get("coef_b")
        coef_c = ns.get("coef_c")
        con = ns.get("con")
        dcalc = ns.get("dcalc")
        dobs = ns.get("dobs")
        ed = ns.get("ed")
        lam = ns.get("lam")
        m_size = ns.get("m_size")
        mu = ns.get("mu")
        n_lines = ns.get("n_lines")
        pi = ns.get("pi")
        radius = ns.get("radius")
        refl = ns.get("refl")
        shift = ns.get("shift")
        ssd = ns.get("ssd")
        system = ns.get("system")
        thcalc = ns.get("thcalc")
        vc = ns.get("vc")
        vfac = ns.get("vfac")
        volume = ns.get("volume")
        zero_err = ns.get("zero_err")

        # ---- error propagation ----
        wm = matrix9()
        xv = [ZERO] * 7
        if system != 8:
            sa = sqrt(1.0 - ca * ca)
            sb = sqrt(1.0 - cb * cb)
            sg = sqrt(1.0 - cg * cg)
            xv[1], xv[2], xv[3] = a, b, c
            wm[1][1] = -(((a * a) * a) / 2)
            wm[1][2] = -(((a * (b * b)) * (cg * cg)) / 2)
            wm[1][3] = -(((a * (c * c)) * (cb * cb)) / 2)
            wm[1][4] = -(((((a * b) * c) * cb) * cg) / 2)
            wm[1][5] = -((((a * a) * c) * cb) / 2)
            wm[1][6] = -((((a * a) * b) * cg) / 2)
            wm[2][1] = -((((a * a) * b) * (cg * cg)) / 2)
            wm[2][2] = -(((b * b) * b) / 2)
            wm[2][3] = -(((b * (c * c)) * (ca * ca)) / 2)
            wm[2][4] = -((((b * b) * c) * ca) / 2)
            wm[2][5] = -(((((a * b) * c) * ca) * cg) / 2)
            wm[2][6] = -(((a * (b * b)) * cg) / 2)
            wm[3][1] = -((((a * a) * c) * (cb * cb)) / 2)
            wm[3][2] = -((((b * b) * c) * (ca * ca)) / 2)
            wm[3][3] = -(((c * c) * c) / 2)
            wm[3][4] = -(((b * (c * c)) * ca) / 2)
            wm[3][5] = -(((a * (c * c)) * cb) / 2)
            wm[3][6] = -(((((a * b) * c) * ca) * cb) / 2)

            wm[4][1] = -(((a * a) * ((cg - ca * cb) * cb + (cb - ca * cg) * cg))
                         / (2.0 * sa))
            wm[4][2] = -((((b * b) * sa) * ca) / 2)
            wm[4][3] = -((((c * c) * sa) * ca) / 2)
            wm[4][4] = -(((b * c) * sa) / 2)
            wm[4][5] = -((((a * c) * sa) * cg) / 2)
            wm[4][6] = -((((a * b) * sa) * cb) / 2)

            wm[5][1] = -((((a * a) * sb) * cb) / 2)
            wm[5][2] = -(((b * b) * ((ca - cb * cg) * cg + (cg - cb * ca) * ca))
                         / (2.0 * sb))
            wm[5][3] = -((((c * c) * sb) * cb) / 2)
            wm[5][4] = -((((b * c) * sb) * cg) / 2)
            wm[5][5] = -(((a * c) * sb) / 2)
            wm[5][6] = -((((a * b) * sb) * ca) / 2)

            wm[6][1] = -((((a * a) * sg) * cg) / 2)
            wm[6][2] = -((((b * b) * sg) * cg) / 2)
            wm[6][3] = -(((c * c) * ((cb - cg * ca) * ca + (ca - cg * cb) * cb))
                         / (2.0 * sg))
            wm[6][4] = -((((b * c) * sg) * cb) / 2)
            wm[6][5] = -((((a * c) * sg) * ca) / 2)
            wm[6][6] = -(((a * b) * sg) / 2)

            ssq = (((1.0 - ca * ca) + ((2.0 * ca) * cb) * cg) - cb * cb) - cg * cg
            xv[4] = ssq / ((ca - cb * cg) * sa)
            xv[5] = ssq / ((cb - cg * ca) * sb)
            xv[6] = ssq / ((cg - ca * cb) * sg)
        wm[7][7] = ONE
        wm[8][8] = ONE
        wm[9][9] = ONE

        ymat = matrix9()
        for i in range(1, m_size + 1):
            for j2 in range(i, m_size + 1):
                acc = ZERO
                for k2 in range(1, m_size + 1):
                    for l2 in range(k2, m_size + 1):
                        f = 1.0 if k2 == l2 else 2.0
                        acc = acc + ((f * wm[i][k2]) * wm[j2][l2]) * cmat[k2][l2]
                ymat[i][j2] = acc
        if system >= 4:
            rl = [None, a, b, c]
            for i in (1, 2, 3):
                for j2 in range(i, 4):
                    if rl[j2] == a:
                        ymat[i][j2] = ymat[1][1]
                    if system == 5:
                        ymat[i + 3][j2 + 3] = ymat[4][4]
            if system in (4, 6):
                ymat[2][3] = ymat[1][3]
        sig = [ZERO] * 11
        for s in range(1, m_size + 1):
            sig[s] = sqrt(ymat[s][s] * vfac)
        if system == 4:
            sig[6] = ZERO
        vsum = ZERO
        for i in range(1, 7):
            for j2 in range(i, 7):
                xi, xj = abs(xv[i]), abs(xv[j2])
                if xi > 1e10 or xi < 1e-10 or xj > 1e10 or xj < 1e-10:
                    continue
                f = 1.0 if i == j2 else 2.0
                vsum = vsum + (f * ymat[i][j2]) / (xv[i] * xv[j2])
        sig[10] = volume * sqrt(abs(vfac * vsum))
        check_step("the standard errors of the cell")

        if system <= 7:
            (self.line().skip(1).text("Std. Errors in a, b and c are")
             .fixed(sig[1], 8, 5).text(",").fixed(sig[2], 8, 5)
             .text(" and").fixed(sig[3], 8, 5).text(" A").end())

        # ---- refined angles ----
        alpha_d = (arc(ca) * 180) / pi
        beta_d = (arc(cb) * 180) / pi
        gamma_d = (arc(cg) * 180) / pi
        if system == 4:
            alpha_d = Real(90.0)
            beta_d = Real(90.0)
        for s in (4, 5, 6):
            sig[s] = (sig[s] * 180) / pi
        scale = (lam * lam) / 4
        dp = [ZERO] * 10
        for s in (7, 8, 9):
            dp[s] = shift[s] * scale
            sig[s] = sig[s] * scale
        check_step("the refined angles")

        if system <= 7:
            self.cell_angles_line(alpha_d, beta_d, gamma_d)
            (self.line().skip(1).text("Std. Errors in Alpha, Beta and Gamma are")
             .fixed(sig[4], 6, 3).text(",").fixed(sig[5], 6, 3)
             .text(" and").fixed(sig[6], 6, 3).text(" Deg.").end())
            self.empty()
            (self.line().skip(1).text("Volume = ").fixed(volume, 8, 3)
             .text(" Cu A,").skip(1).text("Std. Error = ")
             .fixed(sig[10], 7, 3).text(" Cu A").end())

        # ---- axial ratios ----
        if system in (1, 2, 3):
            ab = a / b
            cbr = c / b
            t1, t2, t3 = sig[1] / a, sig[2] / b, sig[3] / c
            sd_ab = ab * sqrt(t1 * t1 + t2 * t2)
            sd_cb = cbr * sqrt(t3 * t3 + t2 * t2)
            check_step("the axial ratios")
            (self.line().skip(1).text("a/b = ").fixed(ab, 8, 5)
             .text("  c/b = ").fixed(cbr, 8, 5).end())
            (self.line().skip(1).text("S.D. a/b = ").fixed(sd_ab, 7, 5)
             .text(", S.D. c/b = ").fixed(sd_cb, 7, 5).end())
        elif system in (4, 6):
            car = c / a
            t3, t1 = sig[3] / c, sig[1] / a
            sd_ca = car * sqrt(t3 * t3 + t1 * t1)
            check_step("the axial ratios")
            self.line().skip(1).text("c/a = ").fixed(car, 8, 5).end()
            self.line().skip(1).text("S.D. c/a = ").fixed(sd_ca, 7, 5).end()

        # ---- correction function ----
        if code == 4:
            dp[8] = dp[7]
            dp[7] = ZERO
            sig[8] = sig[7]
            sig[7] = ZERO
        if code >= 3:
            ca_ = -((dp[7] * 360) / pi)
            cb_ = -((dp[8] * 360) / pi)
            cc_ = -((dp[9] * 360) / pi)
            sda = (sig[7] * 360) / pi
            sdb = (sig[8] * 360) / pi
            sdc = (sig[9] * 360) / pi
        else:
            ca_, cb_, cc_ = coef_a, coef_b, coef_c
            sda = sdb = sdc = ZERO
        check_step("the correction coefficients")
        self.empty()
        (self.line().text(" Coefficients of Correction Function"
                          " A + BCosTheta + CSin2Theta are:").end())
        (self.line().text(" A      = ").fixed(ca_, 7, 4)
         .text(" B      = ").fixed(cb_, 7, 4)
         .text(" C      = ").fixed(cc_, 7, 4).end())
        (self.line().text(" S.D. A = ").fixed(sda, 7, 4)
         .text(" S.D. B = ").fixed(sdb, 7, 4)
         .text(" S.D. C = ").fixed(sdc, 7, 4).end())
        if code >= 3:
            k360 = 360 / pi
            zero_v = -(k360 * dp[7])
            sd_zero = sig[7] * k360
            ssd_v = dp[8] * radius
            sd_ssd = sig[8] * radius
            mu_v = ZERO
            sd_mu = ZERO
        else:
            zero_v, ssd_v, mu_v = zero_err, ssd, mu
            sd_zero = sd_ssd = sd_mu = ZERO
        check_step("the instrumental constants")
        self.empty()
        (self.line().text(" Zero = ").fixed(zero_v, 6, 3).text(" Deg 2Th, ")
         .text("S.D. Zero = ").fixed(sd_zero, 6, 3).text(" Deg 2Th").end())
        (self.line().text(" SSD  = ").fixed(ssd_v, 6, 3).text(" mm,")
         .text("      S.D. SSD  = ").fixed(sd_ssd, 6, 3).text(" mm").end())
        (self.line().text(" mu   = ").fixed(mu_v, 6, 1).text(" 1/mm")
         .text("     S.D. mu   = ").fixed(sd_mu, 6, 1).text(" 1/mm").end())
        self.empty()

        # ---- d-spacing table ----
        self.empty()
        self.line().skip(1).text("d-Spacings, etc.").end()
        self.line().skip(1).text("-" * 16).end()
        self.line().skip(1).text("n = ").integer(n_lines, 3).end()
        self.line().skip(50).text("5").end()
        (self.line().skip(3).text("h").skip(2).text("k").skip(2).text("l")
         .skip(2).text("2THobs").skip(2).text("2THcor").skip(2)
         .text("2THcal").skip(2).text("Del2TH").skip(3).text("VcX10")
         .skip(3).text("Do A").skip(6).text("Dc A").skip(6).text("ED A")
         .end())
        self.empty()
        s_del = s_del2 = s_vc = ZERO
        for i, rf in enumerate(refl):
            h, k, l, obs = rf[0], rf[1], rf[2], rf[3]
            if code == 1:
                cor_d = rf[5]
            else:
                cor_d = (rf[5] * 180) / pi
            cal_d = (thcalc[i] * 360) / pi
            dl = cal_d - cor_d
            misfit = -vc[i]
            vcx = truncate_to_int32(misfit)
            s_del = s_del + dl
            s_del2 = s_del2 + dl * dl
            s_vc = s_vc + misfit
            check_step(lambda: "the table row of line %d (%d %d %d)"
                       % (i + 1, h, k, l))
            (self.line().skip(1).integer(h, 3).integer(k, 3).integer(l, 3)
             .fixed(obs, 8, 3).fixed(cor_d, 8, 3).fixed(cal_d, 8, 3)
             .fixed(dl, 7, 3).integer(vcx, 7).fixed(dobs[i], 10, 5)
             .fixed(dcalc[i], 10, 5).fixed(ed[i], 10, 5).end())

        # ---- residual sums ----
        if n_lines - 1 == 0:
            sd_text = "******"
        else:
            sd_del = sqrt(s_del2 / Real(float(n_lines - 1)))
            check_step("the residual sums")
            sd_text = format_fixed(sd_del, 6, 3)
        self.empty()
        self.empty()
        self.line().skip(1).text("Sum Delta 2Theta  = ").fixed(s_del, 6, 3).end()
        self.line().skip(1).text("S.D. Delta 2Theta = ").text(sd_text).end()
        self.line().skip(1).text("Sum Vc X 100,000  =").fixed(s_vc, 6, 1).end()
        self.empty()

        con.say("Stop - Program terminated.")
        return 0
