-- The level: a walled field seven cells long. The hero and the partner
-- fight their way past imps and golems to the gate on the platform at the
-- far end; the elder by the path has a word for them, and a potion lies
-- on the way.
--
-- Sections: constants; the field, its props and its people; windows; the
-- hero; the referee and the gate; the scene.
local Z = ...
local action, ai, commands, commands2, enemy, machine, terrain, widget =
    Z.action, Z.ai, Z.commands, Z.commands2, Z.enemy, Z.machine, Z.terrain, Z.widget
local cast, log, font = Z.cast, Z.log, Z.font
local INK, RED, GREY = Z.INK, Z.RED, Z.GREY

local level = {}

-- ---- Constants -------------------------------------------------------------

-- Where the hero starts (online, the host; the others start beside her).
level.START = {x = 4, y = 0}
-- The gate on the platform, facing the camera (the way the hero looks);
-- stepping into it clears the level.
level.GATE = {x = 104, y = 3}
local BEST_FILE = "best.txt" -- the best time, in seconds
local FPS = 30
local ENDING = 90            -- frames the level's end (cleared, fallen) is shown
local WAIT_NOTICE = 30       -- frames online without a greeting before the level says it waits
-- Frames in which nothing hurts a hero who rose again online.
local RISE_SAFE = 150
-- A fallen partner lies this many frames, then leaves the field.
local PARTNER_GONE_AFTER = 60
-- The camera keeps the hero at the centre of the screen, her life bar
-- takes the top left, and a pause lays its band across the upper quarter:
-- windows stand low, below her feet, at this anchor.
local WINDOWS_Y = -0.8
-- Font sizes: text in windows, hints, headings.
local TEXT, SMALL, HEADING = 22, 16, 48

-- The enemy launcher's cells are 16 units wide with borders at x = 8, 24,
-- 40, ... (its grid starts at -232); the start (x -8 to 8) is cell 0. It
-- wakes the cells ahead of the one the hero steps into: stepping past
-- x = 24 wakes cell 3 (x 40 to 56), past 40 cell 4, and so on. So the
-- start, cell 1 with the elder and the potion, and cell 2 are quiet.
function level.cellOf(x) return math.floor((x + 8) / 16) end
local cellOf = level.cellOf

-- Where the enemies wait: kind, x, y (on open ground, clear of the rocks).
local ENEMIES = {
    {"imp", 42, 1}, {"imp", 45, -2}, {"imp", 48, 4}, {"imp", 52, -3},   -- cell 3
    {"imp", 57, 1}, {"golem", 62, 0}, {"imp", 66, -1},                  -- cell 4
    {"imp", 74, 3}, {"golem", 78, -2}, {"imp", 82, -4},                 -- cell 5
    {"golem", 94, 0},                                                   -- cell 6
}
level.ENEMIES = ENEMIES
-- At most this many ordinary enemies on the field at once.
local ENEMY_LIMIT = 6

-- What the elder says, a window a line (each line fits the window of a
-- 640 x 480 screen), each confirmed with the left button (the right one
-- ends the talk).
local LINES = {
    {"Elder: Imps have come down from the hills."},
    {"Elder: The gate on the platform leads home.", "Mind the golems!"},
}
local HINT = "Left button: read on     Right button: end"
-- Where the elder stands: at the path's edge, where the hero passes, far
-- from every start (a hero who rises there meets no talk).
level.ELDER = {x = 16, y = 2.5}
-- A hero farther than this from the elder has walked away from the talk.
local TALK_REACH = 4.5

local function vector(x, y, z) return commands.createVector(x, y, z) end

local function apart(a, b)
    local ax, ay = commands.unpackVector(commands.getPosition(a))
    local bx, by = commands.unpackVector(commands.getPosition(b))
    return math.sqrt((ax - bx) ^ 2 + (ay - by) ^ 2)
end

function level.bestTime()
    -- A damaged file (too short, a wrong check word, not a time) has none.
    local best = tonumber(Z.load(BEST_FILE) or "")
    if best and best > 0 and best < math.huge then return best end
end

-- ---- The field, its props and its people -----------------------------------

-- The field: drawn from its model, standing on its triangles and the
-- ground plane.
local function addField(scene)
    local ground = machine.createTerrainMachine()
    machine.setCommandToMachine(ground, cast.listOf {
        terrain.renderTerrain(Z.field()),
        terrain.addBodyToTerrain(terrain.createTrianglesBodyFromQDT("stage/field/field.qdt", ground)),
        terrain.addBodyToTerrain(terrain.createGroundBody(ground)),
    })
    commands.addChild(scene, ground)
end

-- A still prop drawn from its model: at (x, y, z), turned to heading
-- `angle` (its rotation holds the heading: the position has none).
local function addProp(scene, path, radius, x, y, z, angle, ...)
    local m = machine.createMachine()
    local skin = commands.createSkinMesh(path .. ".arm", path .. ".qdm")
    machine.setCommandToMachine(m, cast.listOf {
        commands2.createSimplePosition(radius), commands.createTimer(0), commands.createStandardTimerUpdater(),
        skin, commands.addZRotation(skin), ...
    })
    commands.addChild(scene, m)
    commands.setPosition(m, vector(x, y, z))
    commands.setAngle(m, angle)
    return m
end

-- The launcher's cell of a node, x and y (its grid starts at -232).
local function launcherCell(node)
    local x, y = commands.unpackVector(commands.getPosition(node))
    return math.floor((x + 232) / 16), math.floor((y + 232) / 16)
end

-- The launcher watches the hero of this game alone: when she changes cell
-- it puts back every enemy more than two cells from her. Online, just
-- before it looks, the keeper lets go of those that are within two cells
-- of another player's hero, so they stay on the field and fight on. The
-- keeper returned holds the launcher.
local function keeper(scene, state, hero, launcher)
    local lastX, lastY = launcherCell(hero)
    local function nearOther(node)
        local ex, ey = launcherCell(node)
        for from, other in pairs(Z.onlineScript.players or {}) do
            local ox, oy = launcherCell(other)
            if math.abs(ex - ox) <= 2 and math.abs(ey - oy) <= 2 then return from end
        end
    end
    local node = widget.createLuaAnimator(function(td)
        if not td or not Z.online then return false end
        local x, y = launcherCell(hero)
        if x == lastX and y == lastY then return false end
        lastX, lastY = x, y
        for _, w in ipairs(state.watched) do
            local m = commands.getEnemyOfID(scene, w.id)
            if m and not w.kept and machine.getLifeOf(m) > 0 then
                local ex, ey = launcherCell(m)
                local from = (math.abs(ex - x) > 2 or math.abs(ey - y) > 2) and nearOther(m)
                if from then
                    enemy.removeEnemyFromLauncher(launcher, m)
                    w.kept = true
                    log(string.format("enemy kept %s %d near remote player %d", w.kind, w.id, from))
                end
            end
        end
        return false
    end)
    commands.addChild(node, launcher)
    return node
end

-- The enemies, woken cell by cell by the launcher (the host's game runs
-- it online, once it knows it is the host). The referee watches each
-- one's life: hits from this game and, online, from the others' mirrors
-- alike. Returns the launcher behind its keeper.
local function addEnemies(scene, fx, state, hero)
    local nextId = 100
    local function make(kind)
        nextId = nextId + 1
        -- Online they go for every player's hero, on the host's screen or
        -- not.
        local m = cast.enemy(kind, nextId, fx, ai.createEnemyAI(2.0, 12.0, Z.online ~= nil))
        state.watched[#state.watched + 1] = {node = m, kind = kind, id = nextId}
        -- Online, the host's enemies are mirrored in the other games.
        if Z.online then commands.addChild(m, ai.createUpdateMailSender(Z.online.client, kind)) end
        return m
    end
    local launcher = enemy.createEnemyLauncher(ENEMY_LIMIT, level.START.x, level.START.y, function(node, spawned)
        log((spawned and "enemy spawned " or "enemy put back ") .. tostring(machine.getNameOf(node)))
        -- One put back comes again as a new node: stop watching this one.
        if not spawned then
            local id = commands.getIDOfAnimator(node)
            for i = #state.watched, 1, -1 do
                if state.watched[i].id == id then table.remove(state.watched, i) end
            end
        end
    end)
    for _, e in ipairs(ENEMIES) do
        local kind = e[1]
        enemy.addEnemyToLauncher(launcher, e[2], e[3], commands.createLuaFactory(function() return make(kind) end),
                                 kind == "golem")
    end
    local kept = keeper(scene, state, hero, launcher)
    if not Z.online then commands.addChild(scene, kept) end
    return kept
end

-- The partner follows the hero and fights beside her; the camera leaves
-- her out of its frame, so she never holds the hero back. Online there is
-- none: the other players are the companions (a partner would live in one
-- game only).
local function addPartner(scene, fx)
    if Z.online then return nil end
    local m = cast.friend("mira", cast.UNFRAMED, 0.55, 1.71, fx, {
        controller = ai.createPartnerAI(0, cast.IDLE, cast.RUN),
        life = 100, armor = 12,
    })
    action.addPlayer(scene, m)
    commands.setPosition(m, vector(level.START.x - 1, level.START.y - 2, 1.2))
    return m
end

-- ---- Windows ---------------------------------------------------------------

-- The machine `m` made to show `inside` in a window below the hero while
-- it lives; `...` are more commands for it.
local function window(m, inside, ...)
    machine.setCommandToMachine(m, cast.listOf {
        widget.createWidgetRenderer(widget.createWindowWidget(inside)), ...
    })
    commands.setPosition(m, vector(0, WINDOWS_Y, 0))
    return m
end

-- One line of the elder's after the other; over() once the talk has
-- ended, however it ended.
local function say(scene, state, talker, elder, i, over)
    local rows = Z.rowsOf(font(TEXT), LINES[i], INK)
    rows[#rows + 1] = {font(SMALL), HINT, GREY}
    local m = machine.createMachine()
    window(m, Z.textLines(rows),
        commands.createLuaCallbackCommand(function() log("dialogue shown: " .. table.concat(LINES[i], " ")) end),
        widget.listenTalkPlayButton(talker, elder, function(ok)
            action.terminate(m)
            if ok and LINES[i + 1] then
                say(scene, state, talker, elder, i + 1, over)
            else
                over()
            end
        end))
    -- Straight to the widgets: a message folder would drop it, as the talk
    -- has taken the hero's controller out of action play.
    action.addWidget(scene, m)
    -- The hero is free to walk while the elder talks: walking away ends
    -- the talk, so its window never follows her into a fight. The level's
    -- end ends it too, so that its banner stands alone.
    commands.addChild(m, widget.createLuaAnimator(function(td)
        if not td then return false end
        local why = state.over and "the level ended"
            or apart(talker, elder) > TALK_REACH and "the hero walked away"
        if not why then return false end
        log("talk ended: " .. why)
        action.terminate(m)
        over()
        return true
    end))
end

-- A window below the hero for as long as the level's end lasts: a
-- heading and a line under it. It takes the place of the one shown before,
-- and of the space menu: the two would stand on the same spot.
local function banner(scene, state, heading, line)
    if state.banner then action.terminate(state.banner) end
    if state.menu then
        action.terminate(state.menu)
        state.menu = nil
        log("menu closed for the banner")
    end
    local text = Z.textLines { {font(HEADING), heading, RED}, {font(TEXT), line, INK} }
    state.banner = window(machine.createMachine(), text, commands.terminateAfterTime(ENDING))
    action.addWidget(scene, state.banner)
    log("banner: " .. heading .. " - " .. line)
end

-- A notice for two seconds, once no window is open and no one is in a
-- menu.
local function notice(scene, text)
    local m = window(machine.createMachine(), widget.createFontWidget(font(TEXT), text, INK),
                     commands.terminateAfterTime(60))
    commands.addChild(scene, widget.createMessageFolder(m))
end

-- The menu on the space bar, where windows stand: back to the game (also
-- a click beside it, or the right button), or back to the title (online,
-- the others then leave this game's hero out until it comes back). The
-- world goes on behind it. None opens while the level's end is shown; a
-- banner that stands while play goes on gives way to it.
function level.menu(scene, input, state)
    if state.over then
        log("menu: not while the end is shown")
        return
    end
    if state.banner then action.terminate(state.banner) end
    log("menu opened")
    local entries = {"Resume", "Back to title"}
    local box = widget.createPageBoxWidget(#entries, 1, #entries)
    for i, text in ipairs(entries) do
        widget.setWidgetToGrid(box, i - 1, 0, widget.createFontWidget(font(TEXT), text, INK))
    end
    local renderer = widget.createWidgetRenderer(widget.createWindowWidget(box))
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf {
        renderer,
        widget.listenListBoxButton(renderer, box, input, function(i)
            action.terminate(m)
            state.menu = nil
            if i == 1 then
                log("menu: back to title")
                if Z.online then Z.onlineScript.away() end
                action.setNextScene(Z.title.scene)
            else
                log("menu: resume")
            end
        end),
    })
    commands.setPosition(m, vector(0, WINDOWS_Y, 0))
    action.addWidget(scene, m)
    state.menu = m
end

-- The elder stands by the path and talks to the hero who comes near. He
-- raises his arm while he talks and lowers it once the talk is over: his
-- "talk" slot loops while a talk lasts and then leads back to standing.
-- The hero's blows find a talkable too: he shrugs off a plain one (his
-- resist leaves it no damage, so it does not knock him back either), and
-- after a critical one he is at once back on his spot with all his life,
-- so no whirlwind drives him off the path, towards a start or down.
local function addElder(scene, fx, state)
    local talking = cast.listOf { commands.brake(2) }
    local done = cast.listOf { commands.brake(2), commands.connectAnimation(cast.IDLE, 0) }
    local m, moves
    m, moves = cast.friend("elder", 3, 0.6, 1.71, fx, {
        resist = 1000,
        slots = { [cast.TALK] = done },
        commands = {
            commands.receiveTalk(cast.TALK, 0, 3, function(talker, elder)
                commands.setCommandToAnimationTable(moves, cast.TALK, talking)
                say(scene, state, talker, elder, 1, function()
                    commands.setCommandToAnimationTable(moves, cast.TALK, done)
                end)
            end),
        },
    })
    action.addTalkable(scene, m)
    commands.setPosition(m, vector(level.ELDER.x, level.ELDER.y, 1.2))
    commands.addChild(m, widget.createLuaAnimator(function(td)
        if not td then return false end
        local life, most = machine.getLifeOf(m)
        if life < most then machine.addLifeOf(m, most - life) end
        local x, y, z = commands.unpackVector(commands.getPosition(m))
        if math.abs(x - level.ELDER.x) + math.abs(y - level.ELDER.y) > 0.05 then
            commands.setPosition(m, vector(level.ELDER.x, level.ELDER.y, z))
        end
        return false
    end))
    return m
end

-- A potion on the path: the hero takes it by pointing at it, and drinks
-- one with 'h'.
local function addPotion(scene, fx, state)
    addProp(scene, "item/potion/potion", 0.3, 13, -3, 0.6, 0,
            commands.itemDropMotion(fx.pick, fx.pick, function(picker)
                state.kits = state.kits + 1
                log("item taken: potion (" .. state.kits .. " carried)")
                notice(scene, "A potion! 'h' drinks it.")
            end))
end

-- ---- The hero --------------------------------------------------------------

-- A marker over the hero's head, drawn over everything of the world, so
-- she is found behind a golem too.
local function addMarker(hero)
    local m = machine.createMachine()
    local shape = commands2.setLayerOfCommand(commands.renderDL(commands.loadDL("effect/marker.qdm")), 1)
    machine.setCommandToMachine(m, cast.listOf {
        commands2.createSimplePosition(0.2),
        commands.syncPositionToParent(vector(0, 0, 1.2)),
        shape,
        commands.addZRotation(shape),
    })
    commands.addChild(hero, m)
end

-- The hero, driven by player 1's input, with what goes with her in the
-- scene: her life bar and potion count, the marker over her, the menu on
-- the space bar and, online, her mirror in the others' games. Returns her
-- and the function that puts her at a place (x, y) on the field.
local function addHero(scene, fx, state, input)
    local hero = cast.hero(input, fx, {
        log = log,
        life = Z.options.life,
        onHit = function(damage, life) log(string.format("hero hit damage %d life %d", damage, life)) end,
        -- A potion gives back 40 of her life; at full life she keeps it.
        -- Without one, or at full life, a notice says why nothing happened
        -- (once in a while).
        drink = function(node)
            local function why(line, text)
                log(line)
                if state.time >= (state.drinkNotice or 0) then
                    state.drinkNotice = state.time + 90
                    notice(scene, text)
                end
            end
            if state.kits <= 0 then return why("no potion to drink", "You have no potion.") end
            local life, most = machine.getLifeOf(node)
            if life >= most then
                return why("potion kept: life is full", "Your life is full: the potion is kept.")
            end
            state.kits = state.kits - 1
            machine.addLifeOf(node, 40)
            log("hero drinks a potion, life " .. machine.getLifeOf(node))
        end,
    })
    local function enter(x, y)
        commands.setPosition(hero, vector(x, y, 1))
        action.addPlayer(scene, hero)
        commands.addChild(hero, commands.createLifeBarAnimator())
        commands.addChild(hero, commands.createFirstAidKitAnimator(function() return state.kits end))
        addMarker(hero)
        commands.listenMenuButton(hero, function() level.menu(scene, input, state) end)
        if Z.online then Z.onlineScript.mirrorHero(hero) end
    end
    enter(level.START.x, level.START.y)
    return hero, enter
end

-- Online, a fallen hero rises at her start with all her life, as if she
-- had just entered (her body collides again; leaving the scene took what
-- went with her), and for a few seconds nothing hurts her.
local function rise(hero, enter)
    action.terminateImmediately(hero)
    local _, most = machine.getLifeOf(hero)
    machine.addLifeOf(hero, most)
    -- A host whose session ended meanwhile rises at the start too.
    enter(Z.onlineScript.spot(Z.online and Z.online.id))
    machine.setSafeTimeOf(hero, RISE_SAFE)
    log("hero back at the start")
end

-- ---- The referee and the gate ----------------------------------------------

-- The gate on the platform; walking through it clears the level.
local function addGate(scene, state)
    local gate = level.GATE
    addProp(scene, "stage/gate/gate", 2, gate.x, gate.y, 1, 0)
    -- Between the pillars, up to the pane.
    local stair = commands.createStair(2, 1.2, 1, function()
        if state.over then return end
        state.over, state.again = "clear", Z.online ~= nil
        local seconds = state.time / FPS
        local best = level.bestTime()
        log(string.format("level cleared in %.1f s", seconds))
        local record = not best or seconds < best
        if record then Z.save(BEST_FILE, string.format("%.1f", seconds)) end
        banner(scene, state, "Level clear",
               string.format("Time: %.1f s%s", seconds, record and " - a new best time!" or ""))
    end)
    commands.addChild(scene, stair)
    commands.setPosition(stair, vector(gate.x, gate.y - 0.6, 1))
end

-- Online, the session is over: the host has left, or (lost) this game's
-- connection to the relay server has ended, (unanswered) before a relay
-- server greeted it. The host's game (hosting) plays on alone where it
-- is, with its own enemies. Any other game has nothing left on the field:
-- its level ends as a run does and, as it plays alone now, the referee
-- takes it back to the title.
local function sessionOver(scene, state, lost, hosting, unanswered)
    local heading = lost and "Session ended" or "The host has left"
    if hosting then
        banner(scene, state, heading, "The connection was lost - you play on alone")
        return
    end
    state.over, state.again, state.ending = lost and "lost" or "host left", false, 0
    banner(scene, state, heading,
           unanswered and "No relay server answered, or it is full - back to the title" or
           lost and "The connection was lost - back to the title" or "Back to the title to play alone")
end

-- Online, a game that the relay server has not greeted a second after the
-- level came says that it waits, until the greeting comes or the session
-- is over (whose banner then takes the window's place).
local function addWaitNotice(scene, state)
    local frames, shown = 0, nil
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        if not Z.online or Z.online.id then
            if shown and state.banner == shown then
                action.terminate(shown)
                state.banner = nil
            end
            return true
        end
        frames = frames + td
        if frames >= WAIT_NOTICE and not shown then
            local text = widget.createFontWidget(font(TEXT), "Waiting for the relay server", INK)
            shown = window(machine.createMachine(), text)
            state.banner = shown
            action.addWidget(scene, shown)
            log("waiting for the relay server")
        end
        return false
    end))
end

-- Logs every hit on a watched enemy and every enemy down.
local function watchEnemies(state)
    for i = #state.watched, 1, -1 do
        local w = state.watched[i]
        local life = machine.getLifeOf(w.node)
        if w.life and life < w.life then
            log(string.format("enemy hit %s %d damage %d life %d", w.kind, w.id, w.life - life, life))
            if life <= 0 then
                state.downs = state.downs + 1
                log(string.format("enemy down %s (%d down)", w.kind, state.downs))
                table.remove(state.watched, i)
            end
        end
        w.life = life
    end
end

-- The referee: the clock, the enemies' lives, the hero's cell, the
-- partner's and the hero's fall. Alone, the level's end (cleared, or the
-- hero fallen) goes back to the title; online the session goes on and
-- the hero rises again at her start, even when the session has ended
-- meanwhile for the host, who plays on alone. Not a widget: talk waits
-- for the widgets to be gone.
local function addReferee(scene, state, hero, enter, partner)
    local cell, partnerDown = cellOf(level.START.x), 0
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        if state.over then
            state.ending = state.ending + td
            if state.ending < ENDING then return false end
            if not state.again then
                action.setNextScene(Z.title.scene)
                return true
            end
            state.ending, state.over, state.again, state.time = 0, false, false, 0
            rise(hero, enter)
            return false
        end
        state.time = state.time + td
        watchEnemies(state)
        local x, y = commands.unpackVector(commands.getPosition(hero))
        if cellOf(x) ~= cell then
            cell = cellOf(x)
            log(string.format("hero enters cell %d at (%.1f, %.1f)", cell, x, y))
        end
        if partner and not state.partnerGone and machine.getLifeOf(partner) <= 0 then
            partnerDown = partnerDown + td
            if partnerDown >= PARTNER_GONE_AFTER then
                state.partnerGone = true
                action.terminate(partner)
                log("partner fell")
            end
        end
        if machine.getLifeOf(hero) > 0 then return false end
        if Z.online then
            state.over, state.again = "down", true
            log("hero fell")
            banner(scene, state, "You fell", "You rise again at the start")
        else
            state.over = "game over"
            log("game over")
            banner(scene, state, "Game over", string.format("She fell after %.0f s on the field", state.time / FPS))
        end
        return false
    end))
end

-- The logger: the Lua heap after a full collection every 30 s of wall-clock
-- time (a leak shows as a heap that keeps growing) and, with "trace=1" in
-- the options, where the hero, the elder and the partner (while she is on
-- the field) are every 8 frames.
local function addLogger(scene, state, hero, partner, elder)
    local start, nextHeap, frames = os.time(), 30, 0
    local function at(node)
        local x, y, z = commands.unpackVector(commands.getPosition(node))
        return string.format("%.2f %.2f %.2f life %d", x, y, z, machine.getLifeOf(node))
    end
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        local seconds = os.difftime(os.time(), start)
        if seconds >= nextHeap then
            collectgarbage("collect")
            log(string.format("lua heap %d KB at %d s", math.floor(collectgarbage("count")), seconds))
            nextHeap = (math.floor(seconds / 30) + 1) * 30
        end
        frames = frames + td
        if Z.options.trace and frames >= 8 then
            frames = 0
            log("trace hero " .. at(hero) .. " elder " .. at(elder) ..
                (partner and not state.partnerGone and " mira " .. at(partner) or ""))
        end
        return false
    end))
end

-- ---- The scene -------------------------------------------------------------

function level.scene()
    local scene = action.createActionScene(0, 0)
    local fx = Z.effects.register(scene)
    local state = {
        time = 0,           -- frames on the field
        over = false,       -- how the run ended: "clear", "game over", "down", "host left", "lost"
        again = false,      -- once the end has been shown, the hero rises at the start (else the title)
        ending = 0,         -- frames the end has been shown
        downs = 0,          -- enemies defeated
        watched = {},       -- enemies whose life the referee follows
        kits = 0,           -- potions carried
        partnerGone = false, -- the fallen partner has left the field
        banner = nil,       -- the window of the level's end
        menu = nil,         -- the space menu while it is open
    }
    addField(scene)

    local input = widget.getInputOf(0)
    action.addInput(scene, input)
    action.setInputState(input, false)
    local hero, enter = addHero(scene, fx, state, input)
    local partner = addPartner(scene, fx)
    local elder = addElder(scene, fx, state)
    addPotion(scene, fx, state)
    local launcher = addEnemies(scene, fx, state, hero)
    if Z.online then
        Z.onlineScript.join(scene, fx, launcher, function(x, y) commands.setPosition(hero, vector(x, y, 1)) end,
                            function(...) sessionOver(scene, state, ...) end)
        addWaitNotice(scene, state)
    end
    addGate(scene, state)
    addReferee(scene, state, hero, enter, partner)
    addLogger(scene, state, hero, partner, elder)

    action.playMusic("bgm/field.ogg")
    -- What a harness driving the level reaches for.
    level.current = {scene = scene, fx = fx, hero = hero, partner = partner, elder = elder, state = state}
    log("level entered")
    return scene
end

return level
