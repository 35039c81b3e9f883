-- The demo's characters: the hero, the partner, two kinds of enemies and the
-- elder, built from the generated box figures ("chara/<name>/").
local Z = ...
local ai, commands, commands2, machine, widget = Z.ai, Z.commands, Z.commands2, Z.machine, Z.widget

local cast = {}

-- Animation indices, in the order the figures' armatures hold them
-- ("stand", "run", "attack", "knockback", "down", "special", "talk",
-- "lie", "avoid").
local IDLE, RUN, ATTACK, HIT, DOWN, SPECIAL, TALK, LIE, AVOID = 0, 1, 2, 3, 4, 5, 6, 7, 8
cast.IDLE, cast.RUN, cast.ATTACK, cast.HIT, cast.DOWN, cast.SPECIAL, cast.TALK, cast.LIE, cast.AVOID =
    IDLE, RUN, ATTACK, HIT, DOWN, SPECIAL, TALK, LIE, AVOID
local ANIMATIONS = 9

-- Buttons of a controller.
local B_ATTACK, B_SPECIAL, B_AVOID, B_POTION = 0, 1, 2, 3

-- The camera frames the players whose id is 0 or more; a character with
-- this id is left out of the frame.
cast.UNFRAMED = -1

-- How long a defeated enemy lies on the field before it goes, in frames.
local GONE_AFTER = 45
-- The whirlwind takes the hero's breath: for this many frames after one,
-- the right button swings the sword instead.
local WHIRLWIND_WAIT = 90

local function fraction(n, d) return commands.createFraction(n, d) end

local function listOf(items)
    local list = commands.createCommandList()
    for _, c in ipairs(items) do commands.addToCommandList(list, c) end
    return list
end
cast.listOf = listOf

-- The skinned figure of "chara/<name>/" (a mesh command).
function cast.skinOf(name)
    local path = "chara/" .. name .. "/" .. name
    return commands.createSkinMesh(path .. ".arm", path .. ".qdm")
end
local skinOf = cast.skinOf

-- Gives the character machine `m` its commands: the body, the clock and
-- the skinned figure, then `rest`, and last the record of where it stood,
-- so that the changers in `rest` measure this update's movement against
-- the last one's (a character that stands still stands).
local function build(m, name, width, height, rest)
    local skin = skinOf(name)
    local parts = {
        commands.createCharacterController(width, height, m),
        commands.createTimer(IDLE),
        commands.createStandardTimerUpdater(),
        skin,
        commands.addZRotation(skin),
    }
    for _, c in ipairs(rest) do parts[#parts + 1] = c end
    parts[#parts + 1] = commands.recordPreviousPosition()
    machine.setCommandToMachine(m, listOf(parts))
    return m
end

-- An animation table: slot i gets slots[i], a command list or the
-- commands for one.
local function tableOf(slots)
    local t = commands.createAnimationCommandTable(ANIMATIONS)
    for i = 0, ANIMATIONS - 1 do
        local s = slots[i]
        if type(s) == "table" then s = listOf(s) end
        if s then commands.setCommandToAnimationTable(t, i, s) end
    end
    return t
end

-- Who a blow hits: an attack volume meets what the group and mask of the
-- node it is a child of let it meet. A character's body takes the group
-- of the scene's group it is in (players, enemies, talkables) and a mask:
-- a player's meets terrain, enemies and talkables, any other's players and
-- its own group as well. A remote controller takes the group the same way
-- and a mask that meets terrain and players (terrain alone in the players'
-- group). So a player strikes herself, and an enemy through a hand
-- (handOf), which keeps its blows off the other enemies.

-- A blow: a sphere `radius` across, `range` in front of the striker,
-- living `life` frames. Its nodes come from a pool and go below the
-- striker, so the striker's attack strength counts.
local function blowOf(effects, radius, range, life, pause, velocity, ratio)
    local result = commands.createAttackResult(effects.hit, pause, 0, velocity, ratio)
    local blows = commands.createPool(commands.createLuaFactory(function()
        local node = machine.createCollisionMachine()
        machine.setCommandToMachine(node, listOf {
            commands2.createSimplePosition(radius),
            commands.setAttackParameter(result),
            commands2.sphereAttack(),
            commands2.createSimpleLife(life),
        })
        return node
    end))
    local place = range > 0 and commands2.createWarpYorpPosition(math.pi / 2, range)
                  or commands2.createWarpYorpPosition(0, 0)
    return commands2.createAnimatorLauncherWithDynamicPosition(place, blows, true)
end

-- An enemy's blow in a hand: the hand is launched below the enemy where
-- the blow would go and holds it. Its remote controller takes the
-- enemies' group from the enemy with a mask that meets terrain and players
-- only, so the blow hurts the players' side alone; the hand carries the
-- enemy's status, so the enemy's strength counts.
local function handOf(kind, effects, radius, range, life, pause, velocity, ratio)
    local blow = blowOf(effects, radius, 0, life, pause, velocity, ratio)
    local hands = commands.createPool(commands.createLuaFactory(function()
        local hand = cast.enemyMachine(kind, cast.UNFRAMED)
        machine.setCommandToMachine(hand, listOf {
            ai.createRemoteController(0, 0),
            commands2.createSimpleLife(life),
            blow,
        })
        return hand
    end))
    return commands2.createAnimatorLauncherWithDynamicPosition(commands2.createWarpYorpPosition(math.pi / 2, range),
                                                               hands, true)
end

-- What calls f(node, damage, life) whenever the character's life falls by
-- a hit: `enter` and `watch`, commands for the character, and
-- `mark(node)`, to call whenever her life has risen other than by a hit
-- (a potion), so the next hit counts from there.
local function onDamage(f)
    local last = 0
    local function mark(node) last = machine.getLifeOf(node) end
    return {
        enter = commands.createLuaCallbackCommand(mark),
        watch = commands.createCollisionEventProvider(commands.createLuaCallbackCommand(function(node)
            local life = machine.getLifeOf(node)
            if life < last then f(node, last - life, life) end
            last = life
        end)),
        mark = mark,
    }
end

-- The slots every fighter shares: standing and running towards its aim
-- (the buttons start its moves: `special` is the move of the right
-- button), hurt, and down (it falls once and lies still).
local function moveSlots(speed, special)
    local function go(changer)
        return {
            commands.goTowardCursor(speed, 1.5),
            commands.syncFrontToVelocity(0.3),
            changer,
            commands.changeAnimationIfButtonPushed(ATTACK, 0, B_ATTACK),
            commands.changeAnimationIfButtonPushed(special, 0, B_SPECIAL),
            commands.changeAnimationIfButtonPushed(TALK, 0, B_POTION),
        }
    end
    return {
        [IDLE] = go(commands.changeAnimationIfVelocity(false, 1.0, RUN, 0)),
        [RUN] = go(commands.changeAnimationIfVelocity(true, 0.5, IDLE, 0)),
        [HIT] = { commands.brake(1), commands.connectAnimation(IDLE, 0) },
        [DOWN] = { commands.brake(2), commands.connectAnimation(LIE, 0) },
        [LIE] = { commands.brake(2) },
    }
end

-- The standing and running slots of `slots` as command lists, which
-- useMoves puts into an animation table (over the ones it had).
local function standAndRun(slots) return { [IDLE] = listOf(slots[IDLE]), [RUN] = listOf(slots[RUN]) } end
local function useMoves(t, lists)
    for i, list in pairs(lists) do commands.setCommandToAnimationTable(t, i, list) end
end

-- The hero: player machine id 1 driven by the given input node.
-- opts.life, opts.onHit(damage, life), opts.log, opts.drink(node)
function cast.hero(input, effects, opts)
    local status = machine.createCharacterStatus(12, 0, fraction(1, 1), opts.life or 100, 100, 0,
                                                 fraction(1, 1), {critical = 2})
    local m = machine.createPlayerMachine(status, "hero", 1, HIT, DOWN, {})
    local slots = moveSlots(6, SPECIAL)
    local fresh, winded = standAndRun(slots), standAndRun(moveSlots(6, ATTACK))
    slots[IDLE], slots[RUN] = fresh[IDLE], fresh[RUN]
    local moves  -- the animation table, made once every slot is known
    slots[ATTACK] = {
        commands.brake(1),
        commands.lookatCursor(),
        commands.createPlaySoundCommand("se/slash.wav", commands.createVector(0, 0, 0)),
        blowOf(effects, 0.9, 1.1, 8, 3, 4, fraction(1, 1)),
        commands.createLuaCallbackCommand(function() opts.log("hero attacks") end),
        commands.connectAnimation(IDLE, 0),
    }
    -- The whirlwind: a wide blow all round, twice as strong, with a shout;
    -- then she gets her breath back.
    slots[SPECIAL] = {
        commands.brake(2),
        commands.createPlaySoundCommand("se/slash.wav", commands.createVector(0, 0, 0)),
        blowOf(effects, 2.6, 0, 20, 6, 8, fraction(2, 1)),
        commands.createLuaCallbackCommand(function(node)
            opts.log("hero special move")
            useMoves(moves, winded)
            commands.addChild(node, widget.createCallbackTimer(WHIRLWIND_WAIT, function() useMoves(moves, fresh) end))
        end),
        commands.connectAnimation(IDLE, 0),
    }
    local hits = opts.onHit and onDamage(function(_, damage, life) opts.onHit(damage, life) end)
    -- 'h' drinks a potion (the "talk" animation lifts the arm).
    slots[TALK] = {
        commands.brake(2),
        commands.createLuaCallbackCommand(function(node)
            if opts.drink then opts.drink(node) end
            if hits then hits.mark(node) end
        end),
        commands.connectAnimation(IDLE, 0),
    }
    moves = tableOf(slots)
    local rest = {
        -- She enters with her breath (a wait ends when she leaves).
        commands.createLuaCallbackCommand(function() useMoves(moves, fresh) end),
        commands.attachInput(input),
        -- The aim cursor's trail runs from her.
        commands.sendPlayerPositionToCursor(input),
        commands2.playVoice(),
        commands.pickItem(),
        commands.sendTalk(3),
        moves,
    }
    if hits then
        rest[#rest + 1] = hits.enter
        rest[#rest + 1] = hits.watch
    end
    return build(m, "hero", 0.6, 1.8, rest)
end

-- An enemy kind: life, strength and look.
cast.ENEMIES = {
    imp = {life = 30, attack = 6, resist = 0, width = 0.6, height = 1.35, speed = 4.5, reach = 0.9, armor = 0},
    golem = {life = 80, attack = 14, resist = 3, width = 1.2, height = 2.34, speed = 2.5, reach = 1.4, armor = 20},
}

-- A machine of the enemy kind with its status, armor, name and id,
-- knocked back by HIT and down by DOWN; its commands are yet to be set.
function cast.enemyMachine(kind, id)
    local k = cast.ENEMIES[kind]
    local status = machine.createCharacterStatus(k.attack, 0, fraction(1, 1), k.life, k.life, k.resist,
                                                 fraction(1, 1), {})
    local m = machine.createNamedCollisionMachine(status, kind, id, HIT, DOWN, {})
    if k.armor > 0 then machine.setArmor(m, k.armor) end
    return m
end

-- The blow of an enemy of the kind, launched when its attack starts.
local function enemyBlow(kind, effects)
    local k = cast.ENEMIES[kind]
    return handOf(kind, effects, k.reach, k.reach + k.width / 2, 8, 3, 3, fraction(1, 1))
end

-- An enemy of the kind with its id, driven by the AI node `controller`.
function cast.enemy(kind, id, effects, controller)
    local k = cast.ENEMIES[kind]
    local slots = moveSlots(k.speed, SPECIAL)
    slots[ATTACK] = {
        commands.brake(1),
        enemyBlow(kind, effects),
        commands.connectAnimation(IDLE, 0),
    }
    slots[SPECIAL] = { commands.connectAnimation(IDLE, 0) }
    -- A defeated enemy lies a moment, then leaves the field (its life
    -- marker with it).
    slots[LIE] = { commands.brake(2), commands.terminateAfterTime(GONE_AFTER) }
    return build(cast.enemyMachine(kind, id), kind, k.width, k.height,
                 { commands.attachInput(controller), tableOf(slots) })
end

-- The moves of a mirror of an enemy of the kind, whose clock the states
-- of the host's enemy run: when that one swings, the mirror's blow is
-- launched in this game too, so it lands on this game's own hero.
function cast.mirrorMoves(kind, effects)
    return tableOf { [ATTACK] = { enemyBlow(kind, effects) } }
end

-- A hero of another game: her figure's name and status, so enemies go for
-- her as for this game's hero; the camera leaves her out of its frame.
function cast.otherHero()
    local status = machine.createCharacterStatus(12, 0, fraction(1, 1), 100, 100, 0, fraction(1, 1), {})
    return machine.createNamedCollisionMachine(status, "hero", cast.UNFRAMED, HIT, DOWN, {})
end

-- The partner's dodge: a hop aside at this speed; while it lasts no blow
-- hurts her (a guard window that blocks every hit, with the guard's
-- sparks).
local DODGE_SPEED = 14
local DODGE_GUARD = { [AVOID] = {0, 10, 0, 1, -1, 0, -1} }

-- A friendly figure: the partner (with its controller) or the elder, and
-- its animation table. The partner fights in the thick of it: she takes
-- blows in the resist and life given, keeps her feet until the armor
-- breaks, and dodges when her controller presses avoid (facing an enemy
-- that faces her).
-- opts.controller, opts.slots (more animation slots), opts.commands (more
-- commands), opts.speed, opts.life, opts.resist, opts.armor
function cast.friend(name, id, width, height, effects, opts)
    local life = opts.life or 80
    local status = machine.createCharacterStatus(8, 0, fraction(1, 1), life, life, opts.resist or 0,
                                                 fraction(1, 1), {})
    -- A fighter is a player machine (not id 1, which is the hero's): after
    -- a hit, blows pass her by for a moment, as they pass the hero by.
    local m = opts.controller and machine.createPlayerMachine(status, name, id, HIT, DOWN, DODGE_GUARD)
              or machine.createNamedCollisionMachine(status, name, id, HIT, DOWN, {})
    if opts.armor then machine.setArmor(m, opts.armor) end
    local slots
    local rest = {}
    if opts.controller then
        local speed = opts.speed or 6.5
        slots = moveSlots(speed, SPECIAL)
        for _, i in ipairs { IDLE, RUN } do
            slots[i][#slots[i] + 1] = commands.changeAnimationIfButtonPushed(AVOID, 0, B_AVOID)
        end
        slots[ATTACK] = {
            commands.brake(1),
            blowOf(effects, 0.8, 1.0, 8, 3, 3, fraction(1, 1)),
            commands.connectAnimation(IDLE, 0),
        }
        slots[SPECIAL] = { commands.connectAnimation(IDLE, 0) }
        slots[AVOID] = {
            commands.goTowardCursor(DODGE_SPEED, 4),
            commands.syncFrontToVelocity(0.3),
            commands.connectAnimation(IDLE, 0),
        }
        rest[#rest + 1] = commands.attachInput(opts.controller)
    else
        slots = { [IDLE] = { commands.brake(1) }, [HIT] = { commands.connectAnimation(IDLE, 0) } }
    end
    for i, s in pairs(opts.slots or {}) do slots[i] = s end
    local moves = tableOf(slots)
    rest[#rest + 1] = moves
    for _, c in ipairs(opts.commands or {}) do rest[#rest + 1] = c end
    return build(m, name, width, height, rest), moves
end

-- A figure standing still for the scenery: no body, no controller; the
-- camera frames it when its id is 0 or more.
function cast.figure(name, id)
    local m = machine.createIDMachine(id)
    local skin = skinOf(name)
    machine.setCommandToMachine(m, listOf {
        commands2.createSimplePosition(0.3), commands.createTimer(IDLE), commands.createStandardTimerUpdater(),
        skin, commands.addZRotation(skin),
    })
    return m
end

return cast
